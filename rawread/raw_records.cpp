#include "rawread/raw_records.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

#include "common/number_text.h"
#include "common/plain_decimal.h"
#include "common/text.h"
#include "common/typed_number.h"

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

// What the "=" at `i` after a key 0, 1 or 2 adds: "0=99" ends the data, and
// "21=" and "62=" are item texts of their own.
void at_low_key_equals(std::string_view record, std::size_t i, unsigned digit, RecordItems& items) {
  if (digit == 0) {
    if (record.compare(i + 1, 2, "99") == 0) items.zero_99 = true;
  } else if (digit == 1) {
    if (i >= 2 && items.item21 == kAbsent && record[i - 2] == '2') items.item21 = i - 2;
  } else if (digit == 2) {
    if (i >= 2 && items.item62 == kAbsent && record[i - 2] == '6') items.item62 = i - 2;
  }
}

// What the "=" at `i` adds to `items`: the item texts that end there. (Inline:
// it runs for every item of a raw file; the keys of an observation's items
// are past 2 and take one look.)
inline void at_equals(std::string_view record, std::size_t i, RecordItems& items) {
  if (i == 0) return;
  const unsigned digit = static_cast<unsigned char>(record[i - 1]) - unsigned{'0'};
  if (digit > 9) return;
  if (items.digit_item[digit] == kAbsent) items.digit_item[digit] = i - 1;
  if (digit <= 2) at_low_key_equals(record, i, digit, items);
}

// What the "!" at `i` adds: "! " ends the data.
void at_bang(std::string_view record, std::size_t i, RecordItems& items) {
  if (i + 1 < record.size() && record[i + 1] == ' ') items.bang = true;
}

// The bytes of `word` equal to `c`, each as its top bit. Exact for every
// byte: the low seven bits of a byte are added to 0x7F apart from its top
// bit, so nothing carries into the next byte.
std::uint64_t bytes_equal(std::uint64_t word, char c) {
  constexpr std::uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t x = word ^ (0x0101010101010101 * static_cast<unsigned char>(c));
  return ~(((x & kLowSeven) + kLowSeven) | x | kLowSeven);
}

// Only the "=" and "!" of a record tell anything, and they are few: eight
// characters are read at a time and only the "=" and "!" among them are
// looked at. The "=" are taken in the order of the record, so the first
// occurrence of each item text is kept; "!" only sets a flag.
RecordItems scan_items(std::string_view record) {
  RecordItems items;
  std::fill(std::begin(items.digit_item), std::end(items.digit_item), kAbsent);
  const std::size_t n = record.size();
  for (std::size_t i = 0; i < n; i += 8) {
    // The first character in the lowest byte, so the lowest bit is the
    // first mark; the last word of the record is filled with zero bytes,
    // which are neither "=" nor "!".
    const std::uint64_t word = characters_word(record.data() + i, n - i);
    for (std::uint64_t marks = bytes_equal(word, '!'); marks != 0; marks &= marks - 1)
      at_bang(record, i + static_cast<std::size_t>(std::countr_zero(marks)) / 8, items);
    for (std::uint64_t marks = bytes_equal(word, '='); marks != 0; marks &= marks - 1)
      at_equals(record, i + static_cast<std::size_t>(std::countr_zero(marks)) / 8, items);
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
  // A value is a few characters: a plain search beats a call of memchr.
  const std::size_t start = at + length;
  std::size_t stop = start;
  while (stop < record.size() && record[stop] != ' ') ++stop;
  return record.substr(start, stop < record.size() ? stop - start + 1 : kAbsent);
}

std::optional<std::string_view> digit_value(std::string_view record, const RecordItems& items,
                                            int digit) {
  return value_at(record, items.digit_item[digit], 2);
}

// The number of the value of an item of `length` characters found at `at`.
// number_value stops at the first character that cannot continue a number,
// a blank among them, so it reads the value where it lies in the record,
// without its end being looked for first; only a value starting with what
// number_value passes over (blanks, tabs, line feeds) is taken up to its
// own end. The usual plain decimal is read here as number_value reads it.
// (Inline: it runs for every number of a raw file, and the optional it
// returns then costs nothing.)
inline std::optional<double> number_at(std::string_view record, std::size_t at,
                                       std::size_t length) {
  if (at == kAbsent) return std::nullopt;
  const std::string_view rest = record.substr(at + length);
  double plain = 0;
  if (plain_number_value(rest, plain)) return plain;
  if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\n'))
    return number_value(*value_at(record, at, length));
  return number_value(rest);
}

std::optional<double> digit_number(std::string_view record, const RecordItems& items, int digit) {
  return number_at(record, items.digit_item[digit], 2);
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
  if (const auto angle = number_at(record, items.item21, 3)) current.horizontal_angle = *angle;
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

namespace {

// The item found at `at` (its item text `length` characters long), from
// the first digit of its key as written to the end of its value, without
// the value's blank; nothing when its value is a number.
std::optional<std::string> damaged_at(std::string_view record, std::size_t at, std::size_t length) {
  // The value runs to its blank: checked where it lies.
  if (at == kAbsent || is_number_up_to_blank(record.substr(at + length))) return std::nullopt;
  const std::optional<std::string_view> value = value_at(record, at, length);
  std::size_t key = at;
  while (key > 0 && record[key - 1] >= '0' && record[key - 1] <= '9') --key;
  std::string_view item = record.substr(key, at + length - key + value->size());
  if (item.ends_with(' ')) item.remove_suffix(1);
  return std::string(item);
}

std::optional<std::string> damaged_number_item(std::string_view record, const RecordItems& items) {
  if (record.empty() || end_of_data_line(record, items)) return std::nullopt;
  struct Found {
    std::size_t at, length;
  };
  const Found numbers[] = {{items.digit_item[3], 2}, {items.digit_item[4], 2},
                           {items.digit_item[6], 2}, {items.digit_item[7], 2},
                           {items.digit_item[8], 2}, {items.digit_item[9], 2},
                           {items.item21, 3}};
  // Of several damaged items the first in the record, as the user reads it.
  std::optional<std::string> first;
  std::size_t first_at = kAbsent;
  for (const Found& f : numbers) {
    if (f.at == kAbsent || f.at >= first_at) continue;
    if (auto item = damaged_at(record, f.at, f.length)) {
      first = std::move(item);
      first_at = f.at;
    }
  }
  return first;
}

}  // namespace

std::optional<std::string> damaged_number_item(std::string_view record) {
  return damaged_number_item(record, scan_items(record));
}

std::optional<DamagedNumber> find_damaged_number(TextFile& raw) {
  long long line = 1;
  while (!raw.at_end()) {
    const std::string_view record = raw.read_line_view();
    const RecordItems items = scan_items(record);
    if (end_of_data_line(record, items)) return std::nullopt;
    if (auto item = damaged_number_item(record, items)) return DamagedNumber{line, *item};
    // A record of 255 characters is a line cut at 255: the rest of the line
    // comes as the next record.
    if (record.size() < TextFile::kMaxLineLength) ++line;
  }
  return std::nullopt;
}

RawFileCheck check_raw_file(TextFile& raw) {
  RawFileCheck check;
  check.damaged = find_damaged_number(raw);
  if (check.damaged) return check;
  // The search stops at the end of the data, where the last line read says
  // whether it was ended, or after an end-of-data line, whose line end the
  // rest is read from.
  check.ends_inside_a_line = raw.at_end() ? raw.last_line_open() : raw.data_ends_inside_a_line();
  return check;
}

void read_raw_records(TextFile& raw, CurrentObservation& current, RawRecordEvents& events) {
  while (!raw.at_end()) {
    // The record where it lies in the file's buffer: the parser copies what
    // it keeps.
    if (!parse_raw_record(raw.read_line_view(), current, events)) return;
  }
  // The data ended before an end-of-data line could be read (a Ctrl-Z
  // before the appended line): the end of the data ends the raw file just
  // as that line would.
  events.end_of_data();
}

}  // namespace survey
