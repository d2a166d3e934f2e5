// The raw file and its parser. A raw file is a text file of CR LF lines,
// each line one raw record: a row of items "key=value", each followed by
// one space. The parser keeps the values the items set in one
// CurrentObservation for the whole run (they persist from record to record
// and from station to station) and, after each record, tells its listener
// whether the record started a station, gave an instrument height, is a
// sighting of a reference object (RO) or is an observation.
//
// Item texts are found by a plain text search ("2=" is also found inside
// "62=" or "52="), the first occurrence counting; a value runs from the
// character after "=" up to and including the next space. A value with no
// space after it runs to the end of the record. Reading stops at the first
// end-of-data line, or at the end of the data (physical end or Ctrl-Z), which
// counts as one; either way end_of_data is signalled exactly once.
// The parser reports nothing itself; file errors end the tool (ToolError).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/job_files.h"
#include "common/text_file.h"

namespace survey {

// The values the items of the raw records set; numbers start at 0 and the
// target name empty. Angles are packed DMS, stored as read.
struct CurrentObservation {
  double horizontal_angle = 0;  // "7=", "21="
  double zenith_angle = 0;      // "8="
  double slope_distance = 0;    // "9="; 0 after "3=" and in any record holding "0="
  double target_height = 0;     // "6="
  double point_code = 0;        // "4="; 10 after "62=" (an RO sighting)
  std::string target_name;      // "5=", "62=", with its trailing space

  Observation observation() const {
    return {horizontal_angle, zenith_angle, slope_distance, target_height, point_code};
  }
};

// The point code that marks a sighting of a reference object.
constexpr double kRoPointCode = 10;

// Listener of the parser, called in this order within one record.
class RawRecordEvents {
 public:
  virtual ~RawRecordEvents() = default;
  // A "2=" item: the station name text, trailing space included.
  virtual void station_started(const std::string& name) = 0;
  virtual void instrument_height_read(double height) = 0;
  virtual void ro_record(const CurrentObservation& current) = 0;
  virtual void observation_record(const CurrentObservation& current) = 0;
  virtual void end_of_data() = 0;
};

// 1-based position of the first occurrence of `item_text` ("2=", "21=")
// anywhere in the record, 0 when absent.
int find_item(std::string_view record, std::string_view item_text);
// The value text of the item found at `position`: from after the "=" up to
// and including the next space, or to the end of the record.
std::string item_value(std::string_view record, int position, std::string_view item_text);
// "-9" as characters 2-3 or 1-2, "! " anywhere, or "0=99" anywhere.
bool is_end_of_data_line(std::string_view record);

// Parses one record into `current` and signals its events. Returns false for
// an end-of-data line (end_of_data signalled), true otherwise.
bool parse_raw_record(std::string_view record, CurrentObservation& current,
                      RawRecordEvents& events);

// Reads the raw file from its current position to the first end-of-data
// line or the end of its data.
void read_raw_records(TextFile& raw, CurrentObservation& current, RawRecordEvents& events);

// A value the parser would read as a number that is not wholly one
// (common/typed_number.h): number_value would take "64,399" as 64 and
// "9O.20509" as 9, and the observation would be stored wrong without a
// word. Of a record, the first such item of the ones the parser reads as
// numbers (3=, 4=, 6=, 7=, 8=, 9=, 21=, each at its first occurrence, as the
// parser finds it), as it stands in the record: its key as written, "=" and
// the value without its blank ("9=64,399", "19=X" where "9=" is found
// inside "19="). An empty value is not a number either. Nothing for a record
// whose numbers are all numbers, an empty record and an end-of-data line.
std::optional<std::string> damaged_number_item(std::string_view record);

// The same over the raw file from its current position, as read_raw_records
// reads it: the first damaged item and its line number in the file (a line
// longer than 255 characters, read as several records, counts once).
struct DamagedNumber {
  long long line = 0;
  std::string item;
};
std::optional<DamagedNumber> find_damaged_number(TextFile& raw);

// The one pass over the raw file before it is marked and read: the first
// damaged item, as find_damaged_number finds it, and, when there is none,
// whether the file's data ends inside a line (TextFile's
// data_ends_inside_a_line), so that the end-of-data line appended next
// starts a line of its own. Past the first end-of-data line only the line
// ends are looked for.
struct RawFileCheck {
  std::optional<DamagedNumber> damaged;
  bool ends_inside_a_line = false;
};
RawFileCheck check_raw_file(TextFile& raw);

}  // namespace survey
