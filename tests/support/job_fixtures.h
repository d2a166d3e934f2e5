// Builders of the files a test job is made of: record files from record
// structs (through the suite's own codecs, job_files.h, whose byte layout
// job_files_test.cpp pins), and code tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/code_table.h"
#include "common/job_files.h"

namespace survey::testing {

// The bytes of a record file holding `records` from record 1 on.
template <class Record>
std::string records_file(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& r : records) bytes += encode(r);
  return bytes;
}

inline std::string neh_bytes(const std::vector<NehRecord>& records) {
  return records_file(records);
}

// One STN record: the name cut or blank-padded to 8 characters.
inline std::string stn_record(std::string_view name, double northing, double easting,
                              double height) {
  return encode(StationCoordinates{std::string(name), northing, easting, height});
}

// A code table whose entry i (1 to 60) is `letter`, i and `rest`: "P7",
// or with `digits` 2 "P07-long-text".
CodeTable numbered_code_table(char letter, std::string_view rest = "", int digits = 1);
// The text file of a table's first `items` entries (all when negative),
// six items to a line, each line ending in CR LF.
std::string code_table_text(const CodeTable& table, int items = -1);
// The text file of numbered_code_table(letter).
std::string code_table(char letter);

}  // namespace survey::testing
