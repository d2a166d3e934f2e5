#include "common/random_file.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/text.h"
#include "platform/tool_error.h"

namespace survey {

namespace {

constexpr int kMaxRecordLength = 32767;
// The bytes read at once when records are read in order.
constexpr std::size_t kReadAheadBytes = 64 * 1024;

}  // namespace

RandomFile RandomFile::open(const DosNames& names, std::string_view dos_name, int record_length,
                            Where where) {
  return open_named(names.resolve(dos_name, where), dos_file_name(dos_name), record_length,
                    HostFile::Access::update, names.files(), where);
}

RandomFile RandomFile::open_path(const std::filesystem::path& path, int record_length,
                                 FileSystem& files, Where where) {
  return open_named(path, path.filename().string(), record_length, HostFile::Access::update,
                    files, where);
}

RandomFile RandomFile::open_for_reading(const std::filesystem::path& path, int record_length,
                                        FileSystem& files, Where where) {
  return open_named(path, path.filename().string(), record_length, HostFile::Access::read,
                    files, where);
}

RandomFile RandomFile::open_named(const std::filesystem::path& path, std::string name,
                                  int record_length, HostFile::Access access, FileSystem& files,
                                  Where where) {
  if (record_length < 1 || record_length > kMaxRecordLength)
    error_stop(err::kIllegalFunctionCall, where);
  int error = 0;
  HostFile file = HostFile::open(path, access, error, files);
  if (error != 0) error_stop(error, file_error_words(error, name, path, files), where);
  return RandomFile(std::move(file), record_length, std::move(name), path, files);
}

void RandomFile::stop(int error, Where where) const {
  error_stop(error, file_error_words(error, name_, path_, *files_), where);
}

RandomFile::RandomFile(HostFile file, int record_length, std::string name,
                       std::filesystem::path path, FileSystem& files)
    : file_(std::move(file)),
      name_(std::move(name)),
      path_(std::move(path)),
      files_(&files),
      record_length_(record_length),
      buffer_(static_cast<std::size_t>(record_length), '\0') {}

RandomFile::RandomFile(RandomFile&& other) noexcept
    : file_(std::move(other.file_)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      files_(other.files_),
      record_length_(other.record_length_),
      buffer_(std::move(other.buffer_)),
      ahead_(std::move(other.ahead_)),
      ahead_offset_(other.ahead_offset_),
      next_offset_(other.next_offset_) {}

RandomFile& RandomFile::operator=(RandomFile&& other) noexcept {
  if (this != &other) {
    file_ = std::move(other.file_);
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
    files_ = other.files_;
    record_length_ = other.record_length_;
    buffer_ = std::move(other.buffer_);
    ahead_ = std::move(other.ahead_);
    ahead_offset_ = other.ahead_offset_;
    next_offset_ = other.next_offset_;
  }
  return *this;
}

RandomFile::~RandomFile() = default;

bool RandomFile::try_lock(long& holder, Where where) {
  check_open(where);
  const int error = file_.try_lock(holder);
  if (error == err::kFileAlreadyOpen) return false;
  check(error, where);
  return true;
}

void RandomFile::close(Where where) {
  if (file_.is_open()) check(file_.close(), where);
}

void RandomFile::check_open(Where where) const {
  if (!file_.is_open()) error_stop(err::kBadFileNumber, name_ + ": the file is closed", where);
}

std::uint64_t RandomFile::length_bytes(Where where) const {
  check_open(where);
  std::uint64_t bytes = 0;
  check(file_.size(bytes), where);
  return bytes;
}

std::uint64_t RandomFile::rounded_record_offset(double record_number, Where where) const {
  // Checked before rounding so that a NaN or a huge value never reaches
  // the integer conversion.
  if (!(std::fabs(record_number) <= static_cast<double>(kMaxRecordNumber) + 1))
    error_stop(err::kBadRecordNumber, where);
  const long long n = whole_number(record_number);
  if (n < 1 || n > kMaxRecordNumber) error_stop(err::kBadRecordNumber, where);
  return static_cast<std::uint64_t>(n - 1) * static_cast<std::uint64_t>(record_length_);
}

const std::string& RandomFile::read(double record_number, Where where) {
  check_open(where);
  const std::uint64_t offset = record_offset(record_number, where);
  const std::size_t length = buffer_.size();
  const bool sequential = offset == next_offset_ && offset != 0;
  next_offset_ = offset + length;
  if (const char* ahead = read_ahead_at(offset, length)) {
    std::copy_n(ahead, length, buffer_.data());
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
  check(error, where);
  return buffer_;
}

void RandomFile::refuse_write(Where where) const {
  check_open(where);
  error_stop(err::kFieldOverflow, where);
}

void RandomFile::replace_ahead(std::uint64_t offset, std::string_view record) {
  const std::uint64_t from = std::max(offset, ahead_offset_);
  const std::uint64_t to =
      std::min<std::uint64_t>(offset + record.size(), ahead_offset_ + ahead_.size());
  std::copy_n(record.data() + (from - offset), to - from, ahead_.data() + (from - ahead_offset_));
}

}  // namespace survey
