// STN files as CSV text: the office's way to make the file of known points
// the raw reader orients its stations on, and to read one back.
//
// CSV as spreadsheets write it: fields separated by commas, a field in
// double quotes may hold commas and quotes ("" for one), lines end in LF or
// CR LF, a UTF-8 byte-order mark at the start is no text, blank lines are
// skipped. One point a line: its name, northing, easting and height. The
// first line may be a header naming the four columns in any order, in the
// words of kColumnWords ("name,northing,easting,height" is the listing's);
// without one the columns are in that order. Numbers are decimal text with
// a decimal point.
//
// Refused, naming the line: a first line that is neither a header nor a
// point with its numbers, a line of another number of fields, a number with
// a decimal comma, a name that is empty, longer than 8 characters (the raw
// reader compares 8 characters and two blanks) or with a character code
// page 437 lacks (the names are stored in it), and a second point of one
// name (both lines named: the raw reader would take one of them without a
// word), a northing or easting of 0 (the raw reader takes it for "not
// found" and asks for the point instead). Names compare as the raw reader
// compares them, in upper case.
//
// Failure: CsvError with the message "line N: ...".
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/job_files.h"
#include "platform/file_system.h"

namespace survey::companion {

class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The header words of each column, lower case (a header is read in any
// case): name, northing, easting, height in this order.
struct ColumnWords {
  const char* column;
  std::vector<std::string_view> words;
};
extern const ColumnWords kColumnWords[4];

// The points of the CSV text (names in CP437, not yet padded).
std::vector<StationCoordinates> parse_station_csv(std::string_view csv);

// Why a record read from a file cannot be an STN file's point, or empty
// when it can: a name with a control character or none at all, a number
// that is not finite or beyond any survey's (more than 1e9, or not zero
// and less than 1e-100, as text or other binary records read as doubles
// give).
std::string stn_record_fault(const StationCoordinates& station);

// The CSV text of the records, with a header line; names in UTF-8, quoted
// where a spreadsheet would read them otherwise; every number in the
// shortest text that reads back to the same bits.
std::string station_csv(const std::vector<StationCoordinates>& stations);

// Writes the records as a new STN file in place (an existing file is
// replaced); ToolError as RandomFile's. For tests and fixtures: a command
// stages its output instead.
void write_stn_file(const std::filesystem::path& path,
                    const std::vector<StationCoordinates>& stations,
                    FileSystem& files = host_file_system());

}  // namespace survey::companion
