// STN files as CSV text: the office's way to make the file of known points
// the raw reader orients its stations on, and to read one back.
//
// CSV: one point a line, "name,northing,easting,height", numbers as decimal
// text; an optional first line that is a header (its numeric columns do not
// read as numbers). Blank lines are skipped. Names are at most 8 characters
// (the raw reader compares 8 characters and two blanks) and are stored
// blank-padded; the listing writes each double in the shortest text that
// reads back to the same bits.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/job_files.h"

namespace survey::companion {

// A CSV line that cannot become a record: the message names the line.
class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the CSV text into station records (names not yet padded).
std::vector<StationCoordinates> parse_station_csv(std::string_view csv);

// The CSV text of the records, with a header line.
std::string station_csv(const std::vector<StationCoordinates>& stations);

// The 32 bytes of one STN record (the name blank-padded to 8 characters).
std::string stn_record_bytes(const StationCoordinates& station);
// The whole records of an STN file's bytes; a trailing part-record is left
// out (stn_part_record_bytes says how long it is).
std::vector<StationCoordinates> stn_records(std::string_view bytes);
// Writes the records as a new STN file in place (an existing file is
// replaced); ToolError as RandomFile's.
void write_stn_file(const std::filesystem::path& path,
                    const std::vector<StationCoordinates>& stations);
// Reads every whole record of an STN file, creating nothing; a file that
// cannot be opened is ToolError 53.
std::vector<StationCoordinates> read_stn_file(const std::filesystem::path& path);
inline std::size_t stn_part_record_bytes(std::string_view bytes) {
  return bytes.size() % kStnRecordLength;
}

}  // namespace survey::companion
