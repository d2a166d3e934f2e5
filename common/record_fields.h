// Fields of a fixed-length record, read from and written into the record's
// bytes in memory: a text field is a byte range, left-aligned and
// blank-padded, cut on the right; a number is a double as 8 little-endian
// bytes (IEEE 754 binary64). Nothing here touches a file: the record files
// (random_file.h) move whole records, the record types (job_files.h) name
// their fields in tables of these.
//
// Errors: a field that does not lie inside the record is ToolError 50.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace survey {

constexpr int kDoubleBytes = 8;

// The 8 bytes of a double, least significant first, written at `at`: on a
// little-endian host they are its bytes in memory, copied as one word.
inline void store_double(char* at, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &bits, sizeof bits);
  } else {
    for (int i = 0; i < kDoubleBytes; ++i) at[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  }
}

// A text field of `width` bytes at `at`: the text cut to the width or
// padded with blanks.
inline void store_text(char* at, int width, std::string_view text) {
  const std::size_t room = static_cast<std::size_t>(width);
  const std::size_t taken = std::min(text.size(), room);
  std::copy_n(text.data(), taken, at);
  std::fill_n(at + taken, room - taken, ' ');
}

// The 8-byte little-endian form of a double, and back (a shorter text is
// padded with zero bytes).
std::string double_to_bytes(double value);
double bytes_to_double(std::string_view bytes);

// A byte range of a record; `name` says what the field holds.
struct RecordField {
  std::string_view name;
  int offset;
  int width;
};

void put_text(std::string& record, const RecordField& field, std::string_view text);
std::string get_text(std::string_view record, const RecordField& field);
// A number field is 8 bytes wide.
void put_double(std::string& record, int offset, double value);
double get_double(std::string_view record, int offset);

// A record's bytes as they read from a file: a record cut short by the end
// of the file is padded with zero bytes to `length`, as the bytes past the
// end of a file read.
std::string whole_record(std::string_view bytes, int length);

}  // namespace survey
