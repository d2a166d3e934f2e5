// Fields of a fixed-length record, read from and written into the record's
// bytes in memory: a text field is a byte range, left-aligned and
// blank-padded, cut on the right; a number is a double as 8 little-endian
// bytes (IEEE 754 binary64). Nothing here touches a file: the record files
// (random_file.h) move whole records, the record types (job_files.h) name
// their fields in tables of these.
//
// Errors: a field that does not lie inside the record is ToolError 50.
#pragma once

#include <string>
#include <string_view>

namespace survey {

constexpr int kDoubleBytes = 8;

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
