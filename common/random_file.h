// Files of fixed-length records numbered from 1: record n occupies bytes
// (n - 1) x L to n x L - 1. The file moves whole records only: a record is
// read as its L bytes and written whole, in one write, so no record is ever
// torn by an interrupted run. Reading past the end of the file gives zero
// bytes. Records read in order come from one read of a block of them;
// the file's own writes are seen by its later reads. What the bytes hold is the record types'
// business (job_files.h, record_fields.h).
//
// Errors: a record number below 1 or too large is ToolError 63, a record
// to write that is not L bytes long 50, a short write 61, another I/O error
// 57; opening fails as TextFile's do (64, 75, 76).
#pragma once

#include <cstdint>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/host_file.h"

namespace survey {

class RandomFile {
 public:
  // The largest record number.
  static constexpr std::int32_t kMaxRecordNumber = 2147483647;
  // Opens a typed DOS name for reading and writing, created empty when
  // missing.
  // Calls that can fail take the location of the tool's step for the error
  // stop, which names the file as typed and its host path.
  using Where = std::source_location;
  static RandomFile open(const DosNames& names, std::string_view dos_name, int record_length,
                         Where where = Where::current());
  static RandomFile open_path(const std::filesystem::path& path, int record_length,
                              FileSystem& files = host_file_system(),
                              Where where = Where::current());
  // An existing file for reading only (a file a report reads and must not
  // change, on a medium it may not write): missing is error 53, and a write
  // fails as the host refuses it.
  static RandomFile open_for_reading(const std::filesystem::path& path, int record_length,
                                     FileSystem& files = host_file_system(),
                                     Where where = Where::current());

  RandomFile(RandomFile&& other) noexcept;
  RandomFile& operator=(RandomFile&& other) noexcept;
  RandomFile(const RandomFile&) = delete;
  RandomFile& operator=(const RandomFile&) = delete;
  ~RandomFile();

  int record_length() const { return record_length_; }
  std::uint64_t length_bytes(Where where = Where::current()) const;
  // Whole records in the file (a trailing part-record is not counted).
  std::uint64_t record_count(Where where = Where::current()) const {
    return length_bytes(where) / record_length_;
  }

  // Record numbers are doubles as the tools compute them: rounded to
  // nearest even, and 1 up to 2^31 - 1 is accepted.
  // The bytes of a record, valid until the next read.
  const std::string& read(double record_number, Where where = Where::current());
  // The same bytes where they lie: in the block read ahead when the record
  // is there (as it is for nearly every record read in order), so that
  // they are not copied; valid until the next read or write.
  std::string_view read_in_place(double record_number, Where where = Where::current()) {
    if (file_.is_open()) {
      const std::uint64_t offset = record_offset(record_number, where);
      const auto length = static_cast<std::size_t>(record_length_);
      if (const char* ahead = read_ahead_at(offset, length)) {
        next_offset_ = offset + length;
        return {ahead, length};
      }
    }
    return read(record_number, where);
  }
  // Written here, with the host file's write_at, so that a tool's call of
  // it is inlined. A tool writes a record for every observation, and where
  // the kernel's speculation safeguards leave the processor no prediction
  // of the returns it had before a system call (as on this suite's AMD
  // machines), each function return between the write's system call and
  // the tool's loop is a mispredicted branch: about 10 ns a record each.
  // The compiler would keep it a call of its own (one return more), so it
  // is inlined by force.
  [[gnu::always_inline]] void write(double record_number, std::string_view record,
                                    Where where = Where::current()) {
    if (!file_.is_open() || record.size() != static_cast<std::size_t>(record_length_)) [[unlikely]]
      refuse_write(where);
    const std::uint64_t offset = record_offset(record_number, where);
    check(file_.write_at(offset, record), where);
    // A record written where the read block holds bytes replaces them there.
    if (offset < ahead_offset_ + ahead_.size() && offset + record.size() > ahead_offset_)
        [[unlikely]]
      replace_ahead(offset, record);
  }

  // Takes the file's exclusive lock without waiting: true when it is held
  // (until the file is closed, or any other descriptor of it in the process
  // is); false while another process holds it, with its id in `holder` (0
  // when the lock does not say). The size is read again once it is held.
  bool try_lock(long& holder, Where where = Where::current());

  // A file whose records are all written: see HostFile::start_writeback.
  void start_writeback() { file_.start_writeback(); }
  void close(Where where = Where::current());
  bool is_open() const { return file_.is_open(); }

 private:
  RandomFile(HostFile file, int record_length, std::string name, std::filesystem::path path,
             FileSystem& files);
  static RandomFile open_named(const std::filesystem::path& path, std::string name,
                               int record_length, HostFile::Access access, FileSystem& files,
                               Where where);
  void check(int error, Where where) const {
    if (error != 0) [[unlikely]]
      stop(error, where);
  }
  [[noreturn]] void stop(int error, Where where) const;
  void check_open(Where where) const;
  // A write to a closed file, or of a record not of the file's length.
  [[noreturn]] void refuse_write(Where where) const;
  void replace_ahead(std::uint64_t offset, std::string_view record);
  std::uint64_t record_offset(double record_number, Where where) const {
    // A whole number in range, what the tools almost always give, needs no
    // rounding (NaN fails the range test).
    if (record_number >= 1 && record_number <= kMaxRecordNumber) {
      const auto n = static_cast<std::int64_t>(record_number);
      if (static_cast<double>(n) == record_number)
        return static_cast<std::uint64_t>(n - 1) * static_cast<std::uint64_t>(record_length_);
    }
    return rounded_record_offset(record_number, where);
  }
  std::uint64_t rounded_record_offset(double record_number, Where where) const;
  // The `length` bytes at `offset` where they lie in the block read ahead,
  // or nullptr when the block does not hold them all.
  const char* read_ahead_at(std::uint64_t offset, std::size_t length) const {
    if (offset < ahead_offset_ || offset - ahead_offset_ + length > ahead_.size()) return nullptr;
    return ahead_.data() + (offset - ahead_offset_);
  }

  HostFile file_;
  std::string name_;            // as typed, for the error stop's words
  std::filesystem::path path_;  // the host path
  FileSystem* files_ = nullptr;
  int record_length_ = 0;
  std::string buffer_;
  // Records read one after another are read a block at a time: `ahead_`
  // holds the file's bytes from `ahead_offset_` (what the last block read
  // found there, kept up to date by this file's own writes); `next_offset_`
  // is where a read that follows the last one starts.
  std::string ahead_;
  std::uint64_t ahead_offset_ = 0;
  std::uint64_t next_offset_ = 0;
};

}  // namespace survey
