#include "rawread/raw_records.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "common/number_text.h"
#include "common/text.h"

namespace survey {

namespace {

constexpr std::size_t kAbsent = std::string_view::npos;

// Where the items the parser reads first occur in a record, and what makes
// it an end-of-data line, found in one pass over the record: every item
// text ends in "=", so each "=" says which item texts end there.
struct RecordItems {
  std::size_t digit_item[10];  // "0=" ... "9=": index of the digit
  std::size_t item21 = kAbsent, item62 = kAbsent;
  bool zero_99 = false;  // "0=99" anywhere
  bool bang = false;     // "! " anywhere
};

// The first `c` in [p, end), or nullptr.
const char* find_char(const char* p, const char* end, char c) {
  return p == end ? nullptr : static_cast<const char*>(std::memchr(p, c, end - p));
}

// The "=" and "!" are few in a record, so each is found by memchr and only
// the characters around it are looked at; the "=" are taken in order, so the
// first occurrence of each item text is the one kept, as a pass over every
// character would keep it.
RecordItems scan_items(std::string_view record) {
  RecordItems items;
  std::fill(std::begin(items.digit_item), std::end(items.digit_item), kAbsent);
  const char* const begin = record.data();
  const char* const end = begin + record.size();
  for (const char* p = find_char(begin, end, '!'); p != nullptr; p = find_char(p + 1, end, '!')) {
    if (p + 1 != end && p[1] == ' ') {
      items.bang = true;
      break;
    }
  }
  for (const char* p = find_char(begin, end, '='); p != nullptr; p = find_char(p + 1, end, '=')) {
    const std::size_t i = static_cast<std::size_t>(p - begin);
    if (i == 0) continue;
    const char d = record[i - 1];
    if (d < '0' || d > '9') continue;
    const int digit = d - '0';
    if (items.digit_item[digit] == kAbsent) items.digit_item[digit] = i - 1;
    if (digit == 0 && record.compare(i + 1, 2, "99") == 0) items.zero_99 = true;
    if (i >= 2 && items.item21 == kAbsent && digit == 1 && record[i - 2] == '2') items.item21 = i - 2;
    if (i >= 2 && items.item62 == kAbsent && digit == 2 && record[i - 2] == '6') items.item62 = i - 2;
  }
  return items;
}

bool end_of_data_line(std::string_view record, const RecordItems& items) {
  return record.substr(std::min<std::size_t>(1, record.size()), 2) == "-9" ||
         record.substr(0, 2) == "-9" || items.bang || items.zero_99;
}

// The value of an item of `length` characters found at `at`: up to and
// including the next space, or to the end of the record.
std::optional<std::string_view> value_at(std::string_view record, std::size_t at,
                                         std::size_t length) {
  if (at == kAbsent) return std::nullopt;
  const std::size_t start = at + length;
  const std::size_t space = record.find(' ', start);
  return record.substr(start, space == kAbsent ? kAbsent : space - start + 1);
}

std::optional<std::string_view> digit_value(std::string_view record, const RecordItems& items,
                                            int digit) {
  return value_at(record, items.digit_item[digit], 2);
}

std::optional<double> digit_number(std::string_view record, const RecordItems& items, int digit) {
  const auto value = digit_value(record, items, digit);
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
  return end_of_data_line(record, scan_items(record));
}

bool parse_raw_record(std::string_view record, CurrentObservation& current,
                      RawRecordEvents& events) {
  const RecordItems items = scan_items(record);
  if (end_of_data_line(record, items)) {
    events.end_of_data();
    return false;
  }
  // "0=" anywhere, the items of keys 10, 20 ... included, clears the slope
  // distance before the items are read.
  if (items.digit_item[0] != kAbsent) current.slope_distance = 0;
  if (record.empty()) return true;

  // Each item text counts at its first occurrence, in this order.
  if (const auto name = digit_value(record, items, 2)) events.station_started(std::string(*name));
  if (const auto height = digit_number(record, items, 3)) {
    current.slope_distance = 0;
    events.instrument_height_read(*height);
  }
  if (const auto angle = value_at(record, items.item21, 3))
    current.horizontal_angle = number_value(*angle);
  if (const auto name = value_at(record, items.item62, 3)) {
    current.target_name = *name;
    current.point_code = kRoPointCode;
  }
  if (const auto code = digit_number(record, items, 4)) current.point_code = *code;
  if (const auto name = digit_value(record, items, 5)) current.target_name = *name;
  if (const auto height = digit_number(record, items, 6)) current.target_height = *height;
  if (const auto angle = digit_number(record, items, 7)) current.horizontal_angle = *angle;
  if (const auto angle = digit_number(record, items, 8)) current.zenith_angle = *angle;
  if (const auto distance = digit_number(record, items, 9)) current.slope_distance = *distance;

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
  std::string record;  // one buffer for every record
  while (!raw.at_end()) {
    raw.read_line(record);
    if (!parse_raw_record(record, current, events)) return;
  }
  // The data ended before an end-of-data line could be read (a Ctrl-Z
  // before the appended line): the end of the data ends the raw file just
  // as that line would.
  events.end_of_data();
}

}  // namespace survey
