#include "common/random_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/text.h"
#include "platform/tool_error.h"

namespace survey {

namespace {

constexpr int kMaxRecordLength = 32767;
constexpr long long kMaxRecordNumber = std::numeric_limits<std::int32_t>::max();
// The bytes read at once when records are read in order.
constexpr std::size_t kReadAheadBytes = 64 * 1024;

void check(int error) {
  if (error != 0) error_stop(error);
}

}  // namespace

RandomFile RandomFile::open(const DosNames& names, std::string_view dos_name, int record_length) {
  return open_path(names.resolve(dos_name), record_length, names.files());
}

namespace {
HostFile open_records(const std::filesystem::path& path, int record_length, HostFile::Access access,
                      FileSystem& files) {
  if (record_length < 1 || record_length > kMaxRecordLength) error_stop(err::kIllegalFunctionCall);
  int error = 0;
  HostFile file = HostFile::open(path, access, error, files);
  check(error);
  return file;
}
}  // namespace

RandomFile RandomFile::open_path(const std::filesystem::path& path, int record_length,
                                 FileSystem& files) {
  return RandomFile(open_records(path, record_length, HostFile::Access::update, files),
                    record_length);
}

RandomFile RandomFile::open_for_reading(const std::filesystem::path& path, int record_length,
                                        FileSystem& files) {
  return RandomFile(open_records(path, record_length, HostFile::Access::read, files),
                    record_length);
}

RandomFile::RandomFile(HostFile file, int record_length)
    : file_(std::move(file)),
      record_length_(record_length),
      buffer_(static_cast<std::size_t>(record_length), '\0') {}

RandomFile::RandomFile(RandomFile&& other) noexcept
    : file_(std::move(other.file_)),
      record_length_(other.record_length_),
      buffer_(std::move(other.buffer_)),
      ahead_(std::move(other.ahead_)),
      ahead_offset_(other.ahead_offset_),
      next_offset_(other.next_offset_) {}

RandomFile& RandomFile::operator=(RandomFile&& other) noexcept {
  if (this != &other) {
    file_ = std::move(other.file_);
    record_length_ = other.record_length_;
    buffer_ = std::move(other.buffer_);
    ahead_ = std::move(other.ahead_);
    ahead_offset_ = other.ahead_offset_;
    next_offset_ = other.next_offset_;
  }
  return *this;
}

RandomFile::~RandomFile() = default;

bool RandomFile::try_lock(long& holder) {
  check_open();
  const int error = file_.try_lock(holder);
  if (error == err::kFileAlreadyOpen) return false;
  check(error);
  return true;
}

void RandomFile::close() {
  if (file_.is_open()) check(file_.close());
}

void RandomFile::check_open() const {
  if (!file_.is_open()) error_stop(err::kBadFileNumber);
}

std::uint64_t RandomFile::length_bytes() const {
  check_open();
  std::uint64_t bytes = 0;
  check(file_.size(bytes));
  return bytes;
}

std::uint64_t RandomFile::record_offset(double record_number) const {
  // Checked before rounding so that a NaN or a huge value never reaches
  // the integer conversion.
  if (!(std::fabs(record_number) <= static_cast<double>(kMaxRecordNumber) + 1))
    error_stop(err::kBadRecordNumber);
  const long long n = whole_number(record_number);
  if (n < 1 || n > kMaxRecordNumber) error_stop(err::kBadRecordNumber);
  return static_cast<std::uint64_t>(n - 1) * static_cast<std::uint64_t>(record_length_);
}

const std::string& RandomFile::read(double record_number) {
  check_open();
  const std::uint64_t offset = record_offset(record_number);
  const std::size_t length = buffer_.size();
  const bool sequential = offset == next_offset_ && offset != 0;
  next_offset_ = offset + length;
  if (offset >= ahead_offset_ && offset - ahead_offset_ + length <= ahead_.size()) {
    std::copy_n(ahead_.data() + (offset - ahead_offset_), length, buffer_.data());
    return buffer_;
  }
  std::size_t count = 0;
  int error = 0;
  if (sequential) {
    // The next records in order: a block of whole records, and this one
    // taken from it.
    ahead_.resize(std::max(length, kReadAheadBytes / length * length));
    error = file_.read_at(offset, ahead_.data(), ahead_.size(), count);
    ahead_.resize(error == 0 ? count : 0);
    ahead_offset_ = offset;
    count = std::min(count, length);
    std::copy_n(ahead_.data(), count, buffer_.data());
  } else {
    error = file_.read_at(offset, buffer_.data(), length, count);
  }
  // Bytes past the end of the file read as zeros.
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(count), buffer_.end(), '\0');
  check(error);
  return buffer_;
}

void RandomFile::write(double record_number, std::string_view record) {
  check_open();
  if (record.size() != static_cast<std::size_t>(record_length_)) error_stop(err::kFieldOverflow);
  const std::uint64_t offset = record_offset(record_number);
  check(file_.write_at(offset, record));
  // A record written where the read block holds bytes replaces them there.
  const std::uint64_t ahead_end = ahead_offset_ + ahead_.size();
  if (offset < ahead_end && offset + record.size() > ahead_offset_) {
    const std::uint64_t from = std::max(offset, ahead_offset_);
    const std::uint64_t to = std::min<std::uint64_t>(offset + record.size(), ahead_end);
    std::copy_n(record.data() + (from - offset), to - from, ahead_.data() + (from - ahead_offset_));
  }
}

}  // namespace survey
