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

namespace survey {

// A CSV line that cannot become a record: the message names the line.
class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the CSV text into station records (names not yet padded).
std::vector<StationCoordinates> parse_station_csv(std::string_view csv);

// The CSV text of the records, with a header line.
std::string station_csv(const std::vector<StationCoordinates>& stations);

// Writes the records as a new STN file (an existing file is replaced).
void write_stn_file(const std::filesystem::path& path,
                    const std::vector<StationCoordinates>& stations);
// Reads every whole record of an STN file.
std::vector<StationCoordinates> read_stn_file(const std::filesystem::path& path);

}  // namespace survey
