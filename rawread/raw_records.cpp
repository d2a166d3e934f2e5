#include "rawread/raw_records.h"

#include <optional>

#include "common/number_text.h"
#include "common/text.h"

namespace survey {

namespace {

// The value text of the first occurrence of an item, if there is one.
std::optional<std::string> value_of(std::string_view record, std::string_view item_text) {
  const int position = find_item(record, item_text);
  if (position == 0) return std::nullopt;
  return item_value(record, position, item_text);
}

std::optional<double> number_of(std::string_view record, std::string_view item_text) {
  const std::optional<std::string> value = value_of(record, item_text);
  if (!value) return std::nullopt;
  return number_value(*value);
}

}  // namespace

int find_item(std::string_view record, std::string_view item_text) {
  return text_position(record, item_text);
}

std::string item_value(std::string_view record, int position, std::string_view item_text) {
  const int start = position + static_cast<int>(item_text.size());
  const int space = text_position(record, " ", start);
  // The format ends every value with a space; a record cut short (a torn
  // last line, a record split at 255 characters) may not, and its last value
  // then simply runs to the end of the record.
  if (space == 0) return text_mid(record, start);
  return text_mid(record, start, space - start + 1);
}

bool is_end_of_data_line(std::string_view record) {
  return text_mid(record, 2, 2) == "-9" || text_left(record, 2) == "-9" ||
         text_position(record, "! ") != 0 || text_position(record, "0=99") != 0;
}

bool parse_raw_record(std::string_view record, CurrentObservation& current,
                      RawRecordEvents& events) {
  if (is_end_of_data_line(record)) {
    events.end_of_data();
    return false;
  }
  // "0=" anywhere, the items of keys 10, 20 ... included, clears the slope
  // distance before the items are read.
  if (text_position(record, "0=") != 0) current.slope_distance = 0;
  if (record.empty()) return true;

  // Each item text is looked for on its own, in this order.
  if (const auto name = value_of(record, "2=")) events.station_started(*name);
  if (const auto height = number_of(record, "3=")) {
    current.slope_distance = 0;
    events.instrument_height_read(*height);
  }
  if (const auto angle = number_of(record, "21=")) current.horizontal_angle = *angle;
  if (const auto name = value_of(record, "62=")) {
    current.target_name = *name;
    current.point_code = kRoPointCode;
  }
  if (const auto code = number_of(record, "4=")) current.point_code = *code;
  if (const auto name = value_of(record, "5=")) current.target_name = *name;
  if (const auto height = number_of(record, "6=")) current.target_height = *height;
  if (const auto angle = number_of(record, "7=")) current.horizontal_angle = *angle;
  if (const auto angle = number_of(record, "8=")) current.zenith_angle = *angle;
  if (const auto distance = number_of(record, "9=")) current.slope_distance = *distance;

  // The values left from earlier records classify a record that carries no
  // item of its own: an RO sighting is never an observation, nor is a
  // record with no slope distance.
  if (current.point_code == kRoPointCode) {
    events.ro_record(current);
    return true;
  }
  if (current.slope_distance == 0) return true;
  events.observation_record(current);
  return true;
}

void read_raw_records(TextFile& raw, CurrentObservation& current, RawRecordEvents& events) {
  while (!raw.at_end()) {
    if (!parse_raw_record(raw.read_line(), current, events)) return;
  }
  // The data ended before an end-of-data line could be read (a Ctrl-Z
  // before the appended line): the end of the data ends the raw file just
  // as that line would.
  events.end_of_data();
}

}  // namespace survey
