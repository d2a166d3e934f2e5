#include "survey/import/field_text.h"

#include <charconv>
#include <cmath>

#include "survey/import/model.h"
#include "survey/io/errors.h"
#include "survey/io/files.h"

namespace survey::companion {

namespace {

constexpr std::size_t kBlockSize = 1 << 16;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Ctrl-Z, the end of a file's data in the files of DOS-era loggers.
constexpr char kDataEnd = 0x1A;

}  // namespace

FieldText::FieldText(FileLayer& layer, const std::filesystem::path& path)
    : name_(path.string()), file_(layer, path) {}

bool FieldText::fill() {
  if (ended_) return false;
  block_.resize(kBlockSize);
  const std::size_t count = file_.read(block_.data(), block_.size());
  block_.resize(count);
  at_ = 0;
  if (!started_) {
    started_ = true;
    if (block_.starts_with(kByteOrderMark)) at_ = kByteOrderMark.size();
  }
  if (count == 0) ended_ = true;
  return count != 0;
}

bool FieldText::next_line(std::string_view& line) {
  line_.clear();
  bool any = false;
  for (;;) {
    if (at_ >= block_.size() && !fill()) break;
    // CR LF is one line end, and so is a run of CRs before it (a file
    // whose line ends were turned twice).
    if (after_cr_) {
      if (block_[at_] == '\r') {
        ++at_;
        continue;
      }
      after_cr_ = false;
      if (block_[at_] == '\n') {
        ++at_;
        continue;
      }
    }
    const char* begin = block_.data() + at_;
    const char* end = block_.data() + block_.size();
    const char* stop = begin;
    while (stop != end && *stop != '\n' && *stop != '\r' && *stop != kDataEnd) ++stop;
    line_.append(begin, stop);
    any = true;
    at_ += static_cast<std::size_t>(stop - begin);
    if (stop == end) continue;
    if (*stop == kDataEnd) {
      ended_ = true;
      block_.clear();
      at_ = 0;
      break;
    }
    after_cr_ = *stop == '\r';
    ++at_;
    ++line_number_;
    line = line_;
    return true;
  }
  if (!any || line_.empty()) return false;
  ++line_number_;
  line = line_;
  return true;
}

std::size_t FieldText::read_bytes(char* data, std::size_t size) {
  if (at_ >= block_.size() && !fill()) return 0;
  const std::size_t count = std::min(size, block_.size() - at_);
  block_.copy(data, count, at_);
  at_ += count;
  return count;
}

void FieldText::fault(std::string_view what) const {
  throw ImportFault(name_ + " line " + std::to_string(line_number_) + ": " + std::string(what));
}

std::string file_start(FileLayer& layer, const std::filesystem::path& path, std::size_t size) {
  InputFile file(layer, path);
  std::string bytes(size, '\0');
  std::size_t count = 0;
  while (count < size) {
    const std::size_t n = file.read(bytes.data() + count, size - count);
    if (n == 0) break;
    count += n;
  }
  bytes.resize(count);
  return bytes;
}

bool next_filled_line(FieldText& text, FieldSink& sink, std::string_view& line) {
  while (text.next_line(line)) {
    if (!is_blank(line)) return true;
    sink.passed_over(PassedOver::blank_line);
  }
  return false;
}

// Written out: the library's find_first_not_of searches its set once a
// character, which a file of a million lines feels.
std::string_view trim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && is_blank_character(text[first])) ++first;
  while (last > first && is_blank_character(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool is_blank(std::string_view value) { return trim(value).empty(); }

double field_number(const FieldText& text, std::string_view value, std::string_view what) {
  std::string_view digits = trim(value);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      !std::isfinite(number))
    text.fault(std::string(what) + " " + std::string(trim(value)) + " is not a number");
  return number;
}

}  // namespace survey::companion
