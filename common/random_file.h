// Files of fixed-length records numbered from 1: record n occupies bytes
// (n - 1) x L to n x L - 1. A record is read into the file's buffer and
// written from it whole, in one write, so no record is ever torn by an
// interrupted run. Reading past the end of the file gives zero bytes.
// Fields are byte ranges of the buffer: text fields left-aligned and
// blank-padded, doubles as 8 little-endian bytes (IEEE 754 binary64).
//
// Errors: a record number below 1 or too large is ToolError 63, a field
// outside the record 50, a short write 61, another I/O error 57; opening
// fails as TextFile's do (64, 75, 76).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos_names.h"

namespace survey {

// The 8-byte little-endian form of a double, and back (8 bytes required;
// a shorter text is padded with zero bytes).
std::string double_to_bytes(double value);
double bytes_to_double(std::string_view bytes);

class RandomFile {
 public:
  // Opens a typed DOS name for reading and writing, created empty when
  // missing.
  static RandomFile open(const DosNames& names, std::string_view dos_name, int record_length);
  static RandomFile open_path(const std::filesystem::path& path, int record_length);

  RandomFile(RandomFile&& other) noexcept;
  RandomFile& operator=(RandomFile&& other) noexcept;
  RandomFile(const RandomFile&) = delete;
  RandomFile& operator=(const RandomFile&) = delete;
  ~RandomFile();

  int record_length() const { return record_length_; }
  std::uint64_t length_bytes() const;
  // Whole records in the file (a trailing part-record is not counted).
  std::uint64_t record_count() const { return length_bytes() / record_length_; }

  // Record numbers are doubles as the tools compute them: rounded to
  // nearest even, and 1 up to 2^31 - 1 is accepted.
  void read(double record_number);
  void write(double record_number);

  // Field access on the buffer; offset counts from 0.
  void put_text(int offset, int width, std::string_view text);
  std::string get_text(int offset, int width) const;
  void put_double(int offset, double value);
  double get_double(int offset) const;
  const std::string& buffer() const { return buffer_; }

  void close();
  bool is_open() const { return file_.is_open(); }

 private:
  RandomFile(HostFile file, int record_length);
  void check_open() const;
  void check_field(int offset, int width) const;
  std::uint64_t record_offset(double record_number) const;

  HostFile file_;
  int record_length_ = 0;
  std::string buffer_;
};

}  // namespace survey
