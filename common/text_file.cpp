#include "common/text_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/number_text.h"
#include "platform/byte_words.h"
#include "platform/tool_error.h"

namespace survey {

namespace {

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr std::size_t kReadChunk = 65536;

// The first CR, LF or Ctrl-Z in [p, limit), or limit. Where the machine
// compares sixteen bytes at once, the text is taken sixteen at a time and
// the three are told apart from all else at once; then, as everywhere, a
// word of eight bytes at a time, of which only the bytes below 0x1B (the
// line end, as a rule, now and then a tab) are looked at; the last few
// bytes before the limit, too few for a word, one by one. Inline in the
// readers of a line: it runs for every line, and most lines are short.
inline const char* find_line_stop(const char* p, const char* const limit) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i data_end = _mm_set1_epi8(TextFile::kDataEnd);
  for (; limit - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                     _mm_cmpeq_epi8(bytes, data_end));
    const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (marks != 0) return p + std::countr_zero(marks);
  }
#endif
  const auto stops = [](char c) { return c == kCr || c == kLf || c == TextFile::kDataEnd; };
  for (; limit - p >= 8; p += 8) {
    for (std::uint64_t low = bytes_below(byte_word(p), TextFile::kDataEnd + 1); low != 0;
         low &= low - 1) {
      const char* const c = p + first_marked(low);
      if (stops(*c)) return c;
    }
  }
  for (; p != limit; ++p) {
    if (stops(*p)) return p;
  }
  return limit;
}

HostFile::Access access_of(TextFile::Mode mode) {
  switch (mode) {
    case TextFile::Mode::input:
      return HostFile::Access::read;
    case TextFile::Mode::output:
      return HostFile::Access::write;
    case TextFile::Mode::append:
      break;
  }
  return HostFile::Access::append;
}

}  // namespace

TextFile TextFile::open(const DosNames& names, std::string_view dos_name, Mode mode, Where where) {
  return open_named(names.resolve(dos_name, where), dos_file_name(dos_name), mode, names.files(),
                    where);
}

TextFile TextFile::open(const DosNames& names, std::string_view dos_name, Mode mode, Where where,
                        std::string_view why_written) {
  return open_named(names.resolve(dos_name, where), dos_file_name(dos_name), mode, names.files(),
                    where, why_written);
}

TextFile TextFile::open_path(const std::filesystem::path& path, Mode mode, FileSystem& files,
                             Where where) {
  return open_named(path, path.filename().string(), mode, files, where);
}

TextFile TextFile::open_named(const std::filesystem::path& path, std::string name, Mode mode,
                              FileSystem& files, Where where, std::string_view why_written) {
  int error = 0;
  HostFile file = HostFile::open(path, access_of(mode), error, files);
  if (error != 0) {
    FileStatus status;
    const bool data_file = files.status(path, status) == 0 && status.kind == FileKind::regular;
    if (error == err::kPathFileAccessError && data_file && !why_written.empty()) {
      error_stop(error,
                 name + " cannot be written, and " + std::string(why_written) +
                     ": copy it to a folder you can write",
                 where);
    }
    error_stop(error, file_error_words(error, name, path, files), where);
  }
  return TextFile(std::move(file), mode, std::move(name), path, files);
}

void TextFile::check(int error, Where where) const {
  if (error != 0) error_stop(error, file_error_words(error, name_, path_, *files_), where);
}

void TextFile::past_end(Where where) const {
  error_stop(err::kInputPastEnd, file_error_words(err::kInputPastEnd, name_, path_, *files_),
             where);
}

TextFile::TextFile(TextFile&& other) noexcept
    : file_(std::move(other.file_)),
      mode_(other.mode_),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      files_(other.files_),
      buffer_(std::move(other.buffer_)),
      buffer_pos_(std::exchange(other.buffer_pos_, 0)),
      data_ended_(std::exchange(other.data_ended_, false)),
      ended_by_mark_(std::exchange(other.ended_by_mark_, false)),
      last_line_open_(std::exchange(other.last_line_open_, false)),
      pending_(std::move(other.pending_)) {
  other.pending_.clear();
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    flush_pending();
    file_ = std::move(other.file_);
    mode_ = other.mode_;
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
    files_ = other.files_;
    buffer_ = std::move(other.buffer_);
    buffer_pos_ = std::exchange(other.buffer_pos_, 0);
    data_ended_ = std::exchange(other.data_ended_, false);
    ended_by_mark_ = std::exchange(other.ended_by_mark_, false);
    last_line_open_ = std::exchange(other.last_line_open_, false);
    pending_ = std::move(other.pending_);
    other.pending_.clear();
  }
  return *this;
}

// An error stop unwinding past an unfinished line still writes it out; a
// failure here has nowhere to go and is dropped.
TextFile::~TextFile() { flush_pending(); }

void TextFile::flush_pending() {
  if (!pending_.empty() && file_.is_open()) (void)file_.write(pending_);
  pending_.clear();
}

void TextFile::close(Where where) {
  if (!file_.is_open()) return;
  std::string pending = std::exchange(pending_, std::string());
  const int write_error = pending.empty() ? 0 : file_.write(pending);
  const int close_error = file_.close();
  check(write_error != 0 ? write_error : close_error, where);
}

void TextFile::wrong_use(bool reading, Where where) const {
  if (!file_.is_open()) error_stop(err::kBadFileNumber, name_ + ": the file is closed", where);
  error_stop(
      err::kBadFileMode,
      name_ + (reading ? ": opened for writing, not reading" : ": opened for reading, not writing"),
      where);
}

// ---------------------------------------------------------------------------
// Output

void TextFile::write_item(double value, Where where) { write(print_form(value), where); }

void TextFile::end_line(Where where) {
  check_mode(false, where);
  pending_.append("\r\n");
  // The line is given up before a failure is reported, so an error stop
  // does not write it a second time; the buffer is kept for the next line.
  const int error = file_.write(pending_);
  pending_.clear();
  check(error, where);
}

void TextFile::write_ended_line(std::string_view line, Where where) {
  check_mode(false, where);
  if (!pending_.empty()) {
    pending_.append(line);
    line = pending_;
  }
  const int error = file_.write(line);
  pending_.clear();
  check(error, where);
}

// ---------------------------------------------------------------------------
// Input

int TextFile::peek_byte_at_buffer_end(Where where) {
  if (data_ended_) return -1;
  if (buffer_pos_ == buffer_.size()) {
    buffer_.resize(kReadChunk);
    std::size_t count = 0;
    const int error = file_.read(buffer_.data(), buffer_.size(), count);
    buffer_.resize(count);
    buffer_pos_ = 0;
    check(error, where);
    if (count == 0) {
      data_ended_ = true;
      return -1;
    }
  }
  const char c = buffer_[buffer_pos_];
  if (c == kDataEnd) {
    data_ended_ = true;  // nothing after the first Ctrl-Z is data
    ended_by_mark_ = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

int TextFile::next_byte(Where where) {
  const int c = peek_byte(where);
  if (c >= 0) ++buffer_pos_;
  return c;
}

std::string TextFile::read_line(Where where) {
  std::string line;
  take_line(line, where);
  return line;
}

void TextFile::read_line(std::string& line, Where where) {
  line.clear();
  take_line(line, where);
}

std::string_view TextFile::read_line_view_near_buffer_end(Where where) {
  // Most lines lie whole in the buffer with their line end: found there
  // and passed over. One that meets the end of the buffer, a Ctrl-Z or its
  // longest length, or whose CR is followed by LFs up to the end of the
  // buffer (more may follow in the next block), is taken as read_line
  // takes it.
  if (!data_ended_ && buffer_pos_ != buffer_.size()) {
    const char* const start = buffer_.data() + buffer_pos_;
    const char* const held_end = buffer_.data() + buffer_.size();
    const char* const limit = start + std::min<std::size_t>(held_end - start, kMaxLineLength);
    const char* const stop = find_line_stop(start, limit);
    if (stop != limit && *stop != kDataEnd) {
      const char* next = stop + 1;
      if (*stop == kCr) {
        while (next != held_end && *next == kLf) ++next;
      }
      if (next != held_end || *stop == kLf) {
        last_line_open_ = false;
        buffer_pos_ = static_cast<std::size_t>(next - buffer_.data());
        return {start, static_cast<std::size_t>(stop - start)};
      }
    }
  }
  line_.clear();
  take_line(line_, where);
  return line_;
}

void TextFile::take_line(std::string& line, Where where) {
  check_mode(true, where);
  std::size_t length = 0;
  last_line_open_ = false;
  while (length < kMaxLineLength) {
    if (peek_byte(where) < 0) {
      if (length == 0) past_end(where);
      last_line_open_ = !ended_by_mark_;
      return;
    }
    // The bytes of the line held in the buffer, up to a line end, a Ctrl-Z,
    // the end of the buffer or the longest line, taken at once.
    const char* const start = buffer_.data() + buffer_pos_;
    const std::size_t room = std::min(buffer_.size() - buffer_pos_, kMaxLineLength - length);
    const char* const stop = find_line_stop(start, start + room);
    line.append(start, stop);
    length += static_cast<std::size_t>(stop - start);
    buffer_pos_ += static_cast<std::size_t>(stop - start);
    if (stop == start + room || *stop == kDataEnd) continue;
    // CR LF, CR LF LF and a CR alone are one line end each; an LF alone
    // (a file made on Linux or a Mac) is one too.
    ++buffer_pos_;
    if (*stop == kCr) {
      while (peek_byte(where) == kLf) ++buffer_pos_;
    }
    return;
  }
}

bool TextFile::data_ends_inside_a_line(Where where) {
  check_mode(true, where);
  // Every CR and LF ends a line, and so do 255 characters in a row; so the
  // data ends inside a line exactly when it ends at the physical end, not a
  // Ctrl-Z, and the characters after its last CR or LF are not a whole
  // number of 255-character lines. Each block read is searched for a Ctrl-Z
  // and, from the back, for its last CR or LF; no line is taken.
  std::size_t since_line_end = 0;
  while (peek_byte(where) >= 0) {
    const char* const start = buffer_.data() + buffer_pos_;
    const std::size_t held = buffer_.size() - buffer_pos_;
    const void* const mark = std::memchr(start, kDataEnd, held);
    const char* const data_end = mark != nullptr ? static_cast<const char*>(mark) : start + held;
    const char* line_start = data_end;
    while (line_start != start && line_start[-1] != kCr && line_start[-1] != kLf) --line_start;
    if (line_start != start) since_line_end = 0;
    since_line_end += static_cast<std::size_t>(data_end - line_start);
    buffer_pos_ += static_cast<std::size_t>(data_end - start);
  }
  return !ended_by_mark_ && since_line_end % kMaxLineLength != 0;
}

std::string TextFile::read_item(Where where) {
  check_mode(true, where);
  while (peek_byte(where) == ' ') next_byte(where);
  if (peek_byte(where) < 0) past_end(where);

  std::string item;
  if (peek_byte(where) == '"') {
    next_byte(where);
    for (int c = next_byte(where); c >= 0 && c != '"'; c = next_byte(where)) {
      item.push_back(static_cast<char>(c));
      if (item.size() == kMaxLineLength) return item;
    }
    while (peek_byte(where) == ' ' || peek_byte(where) == '"') next_byte(where);
  } else {
    for (;;) {
      const int c = peek_byte(where);
      if (c < 0) past_end(where);
      if (c == ',' || c == kCr || c == kLf) break;
      item.push_back(static_cast<char>(next_byte(where)));
      if (item.size() == kMaxLineLength) return item;
    }
  }

  // The delimiter: one comma, or a line end with every CR and LF after it.
  // Anything else after a closing quote starts the next item.
  const int c = peek_byte(where);
  if (c == ',') {
    next_byte(where);
  } else if (c == kCr || c == kLf) {
    while (peek_byte(where) == kCr || peek_byte(where) == kLf) next_byte(where);
  }
  return item;
}

void require_distinct_files(const DosNames& names, std::string_view input, std::string_view output,
                            std::source_location where) {
  if (names.same_file(input, output)) {
    error_stop(err::kFileAlreadyOpen, dos_file_name(input) + " is both the input and the output",
               where);
  }
}

}  // namespace survey
