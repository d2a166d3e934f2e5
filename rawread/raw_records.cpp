#include "rawread/raw_records.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/number_text.h"
#include "common/plain_decimal.h"
#include "common/text.h"
#include "common/typed_number.h"

namespace survey {

namespace {

constexpr std::size_t kAbsent = std::string_view::npos;

// The item texts the parser reads, each a slot of RecordItems: "0=" ...
// "9=" are the slots of their digits, then "21=" and "62=".
constexpr int k21 = 10;
constexpr int k62 = 11;
constexpr int kSlots = 12;

constexpr std::size_t text_length(int slot) { return slot < k21 ? 2 : 3; }

// The slots whose values the parser reads as numbers.
constexpr int kNumberSlots[] = {3, 4, 6, 7, 8, 9, k21};
constexpr unsigned number_slot_bits() {
  unsigned bits = 0;
  for (const int slot : kNumberSlots) bits |= 1U << slot;
  return bits;
}
constexpr bool is_number_slot(int slot) {
  return slot >= 0 && slot < kSlots && (number_slot_bits() >> slot & 1) != 0;
}
// Whether the item text of a key's last digit, 0 to 9, is read as a number.
constexpr bool is_number_digit(unsigned digit) { return (number_slot_bits() >> digit & 1) != 0; }

// Where the items the parser reads first occur in a record, and what makes
// it an end-of-data line, found in one pass over the record: every item
// text ends in "=", so each "=" says which item texts end there. Of each
// item found, its value is read too: where it ends (past its blank, or at
// the end of the record) and, for a number, its number.
struct RecordItems {
  std::size_t at[kSlots];  // index of the item text's first character, or kAbsent
  std::size_t value_end[kSlots];
  double number[kSlots];
  bool zero_99 = false;  // "0=99" anywhere
  bool bang = false;     // "! " anywhere

  RecordItems() { std::fill(std::begin(at), std::end(at), kAbsent); }
};

// What the "=" at `i` after a key 0, 1 or 2 adds: "0=99" ends the data, and
// "21=" and "62=" are item texts of their own.
void at_low_key_equals(std::string_view record, std::size_t i, unsigned digit, RecordItems& items) {
  if (digit == 0) {
    if (record.compare(i + 1, 2, "99") == 0) items.zero_99 = true;
  } else if (digit == 1) {
    if (i >= 2 && items.at[k21] == kAbsent && record[i - 2] == '2') items.at[k21] = i - 2;
  } else if (digit == 2) {
    if (i >= 2 && items.at[k62] == kAbsent && record[i - 2] == '6') items.at[k62] = i - 2;
  }
}

// What the "=" at `i` adds to `items`: the item texts that end there. (Inline:
// it runs for every item of a raw file; the keys of an observation's items
// are past 2 and take one look.)
inline void at_equals(std::string_view record, std::size_t i, RecordItems& items) {
  if (i == 0) return;
  const unsigned digit = static_cast<unsigned char>(record[i - 1]) - unsigned{'0'};
  if (digit > 9) return;
  if (items.at[digit] == kAbsent) items.at[digit] = i - 1;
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
void scan_items(std::string_view record, RecordItems& items) {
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
}

bool end_of_data_line(std::string_view record, const RecordItems& items) {
  return record.substr(std::min<std::size_t>(1, record.size()), 2) == "-9" ||
         record.substr(0, 2) == "-9" || items.bang || items.zero_99;
}

// Where the value of an item of `length` characters found at `at` ends:
// past the next blank, or at the end of the record.
std::size_t value_end_at(std::string_view record, std::size_t at, std::size_t length) {
  // A value is a few characters: a plain search beats a call of memchr.
  std::size_t stop = at + length;
  while (stop < record.size() && record[stop] != ' ') ++stop;
  return stop < record.size() ? stop + 1 : stop;
}

// The value of an item of `length` characters found at `at`: up to and
// including the next space, or to the end of the record.
std::string_view value_at(std::string_view record, std::size_t at, std::size_t length) {
  const std::size_t start = at + length;
  return record.substr(start, value_end_at(record, at, length) - start);
}

// The number of the value of an item of `length` characters found at `at`.
// number_value stops at the first character that cannot continue a number,
// a blank among them, so it reads the value where it lies in the record,
// without its end being looked for first; only a value starting with what
// number_value passes over (blanks, tabs, line feeds) is taken up to its
// own end. The usual plain decimal is read here as number_value reads it.
double number_at(std::string_view record, std::size_t at, std::size_t length) {
  const std::string_view rest = record.substr(at + length);
  double plain = 0;
  if (plain_number_value(rest, plain)) return plain;
  if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\n'))
    return number_value(value_at(record, at, length));
  return number_value(rest);
}

// The items of any record, as the plain text search finds them, and the
// values the parser reads of them.
void read_any_record(std::string_view record, RecordItems& items) {
  items = RecordItems();
  scan_items(record, items);
  for (int slot = 0; slot < kSlots; ++slot) {
    if (items.at[slot] == kAbsent) continue;
    items.value_end[slot] = value_end_at(record, items.at[slot], text_length(slot));
    if (is_number_slot(slot))
      items.number[slot] = number_at(record, items.at[slot], text_length(slot));
  }
}

// The usual record, as the converters and the loggers write it: items of a
// key of one or two digits, "=" and a value, each followed by one blank;
// no value holds "=" or "!", and every value the parser reads as a number
// is a plain decimal (plain_number_value) that its blank or the record's
// end follows. Its only "=" are then those after its keys and it holds no
// "!", so the item texts are found key by key, and each value is read as
// its key is met, once, the numbers where they lie. False for any other
// record, which read_any_record then reads; `items` is then left in part.
// Only when `kValues` are the numbers formed and the items and their
// values kept: the look for damaged numbers needs to know only that the
// numbers are numbers, and whether the record ends the data. (Inline: it
// runs for every record of a raw file, twice.)
template <bool kValues>
[[gnu::always_inline]] inline bool scan_usual_record(std::string_view record, RecordItems& items) {
  const char* const r = record.data();
  const std::size_t n = record.size();
  std::size_t p = 0;
  while (p < n) {
    // The key.
    unsigned digit = static_cast<unsigned char>(r[p]) - unsigned{'0'};
    if (digit > 9 || p + 1 == n) return false;
    std::size_t equals = p + 1;
    int pair_slot = -1;
    if (r[equals] != '=') {
      const unsigned second = static_cast<unsigned char>(r[equals]) - unsigned{'0'};
      if (second > 9 || ++equals == n || r[equals] != '=') return false;
      if (digit == 2 && second == 1) pair_slot = k21;
      if (digit == 6 && second == 2) pair_slot = k62;
      digit = second;
    }
    const std::size_t start = equals + 1;
    std::size_t end = 0;
    double number = 0;
    if (is_number_digit(digit) || pair_slot == k21) {
      // A number: its blank, or the end, right after it.
      const bool signed_number = start != n && (r[start] == '+' || r[start] == '-');
      const std::size_t digits = start + (signed_number ? 1 : 0);
      PlainDecimal d;
      if (!plain_decimal<kValues>({r + digits, n - digits}, d)) return false;
      end = digits + d.length;
      if (end != n && r[end] != ' ') return false;
      if (kValues) number = plain_decimal_value(d, signed_number && r[start] == '-');
      if (end != n) ++end;
    } else {
      // Any other value runs to its blank; an "=" or "!" before it leaves
      // the record to the full search.
      end = start;
      for (;;) {
        const std::uint64_t word = characters_word(r + end, n - end);
        const std::uint64_t marks =
            bytes_equal(word, ' ') | bytes_equal(word, '=') | bytes_equal(word, '!');
        if (marks == 0) {
          if (n - end <= 8) {
            end = n;
            break;
          }
          end += 8;
          continue;
        }
        end += static_cast<std::size_t>(std::countr_zero(marks)) / 8;
        if (r[end] != ' ') return false;
        ++end;
        break;
      }
      if (digit == 0 && record.compare(start, 2, "99") == 0) items.zero_99 = true;
    }
    p = end;
    if constexpr (!kValues) continue;
    // Only an item's first occurrence counts: a later one is read only to
    // be passed over.
    if (items.at[digit] == kAbsent) {
      items.at[digit] = equals - 1;
      items.value_end[digit] = end;
      items.number[digit] = number;
    }
    if (pair_slot >= 0 && items.at[pair_slot] == kAbsent) {
      items.at[pair_slot] = equals - 2;
      items.value_end[pair_slot] = end;
      items.number[pair_slot] = number;
    }
  }
  return true;
}

// A name read into `kept`: the names of a run's points are, as a rule, as
// long as the one before, and are then copied over it where it lies.
void keep_name(std::string& kept, std::string_view name) {
  if (kept.size() == name.size()) {
    std::memcpy(kept.data(), name.data(), name.size());
  } else {
    kept.assign(name);
  }
}

// The value text of the item in `slot`, found.
std::string_view value_of(std::string_view record, const RecordItems& items, int slot) {
  const std::size_t start = items.at[slot] + text_length(slot);
  return record.substr(start, items.value_end[slot] - start);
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
  RecordItems items;
  scan_items(record, items);
  return end_of_data_line(record, items);
}

namespace {

// parse_raw_record, inline where read_raw_records reads the records: an
// observation's events then call the recorder, and with it the record's
// write, from the reading loop itself, and the write's system call returns
// through one frame fewer (every return after a system call costs a
// mispredicted branch here).
[[gnu::always_inline]] inline bool parse_record(std::string_view record,
                                                CurrentObservation& current,
                                                RawRecordEvents& events) {
  RecordItems items;
  const bool usual = scan_usual_record<true>(record, items);
  if (!usual) read_any_record(record, items);
  // A usual record starts with a key and its "=", never "-9", and holds no
  // "!": only its "0=99" ends the data.
  if (usual ? items.zero_99 : end_of_data_line(record, items)) {
    events.end_of_data();
    return false;
  }
  // "0=" anywhere, the items of keys 10, 20 ... included, clears the slope
  // distance before the items are read.
  if (items.at[0] != kAbsent) current.slope_distance = 0;
  if (record.empty()) return true;

  // Each item text counts at its first occurrence, in this order.
  const auto found = [&](int slot) { return items.at[slot] != kAbsent; };
  if (found(2)) events.station_started(std::string(value_of(record, items, 2)));
  if (found(3)) {
    current.slope_distance = 0;
    events.instrument_height_read(items.number[3]);
  }
  if (found(k21)) current.horizontal_angle = items.number[k21];
  if (found(k62)) {
    keep_name(current.target_name, value_of(record, items, k62));
    current.point_code = kRoPointCode;
  }
  if (found(4)) current.point_code = items.number[4];
  if (found(5)) keep_name(current.target_name, value_of(record, items, 5));
  if (found(6)) current.target_height = items.number[6];
  if (found(7)) current.horizontal_angle = items.number[7];
  if (found(8)) current.zenith_angle = items.number[8];
  if (found(9)) current.slope_distance = items.number[9];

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

}  // namespace

bool parse_raw_record(std::string_view record, CurrentObservation& current,
                      RawRecordEvents& events) {
  return parse_record(record, current, events);
}

namespace {

// The item found at `at` (its item text `length` characters long), from
// the first digit of its key as written to the end of its value, without
// the value's blank; nothing when its value is a number.
std::optional<std::string> damaged_at(std::string_view record, std::size_t at, std::size_t length) {
  // The value runs to its blank: checked where it lies.
  if (is_number_up_to_blank(record.substr(at + length))) return std::nullopt;
  const std::string_view value = value_at(record, at, length);
  std::size_t key = at;
  while (key > 0 && record[key - 1] >= '0' && record[key - 1] <= '9') --key;
  std::string_view item = record.substr(key, at + length - key + value.size());
  if (item.ends_with(' ')) item.remove_suffix(1);
  return std::string(item);
}

// The first damaged item of a record of any shape, its items found.
std::optional<std::string> damaged_number_item(std::string_view record, const RecordItems& items) {
  if (record.empty() || end_of_data_line(record, items)) return std::nullopt;
  // Of several damaged items the first in the record, as the user reads it.
  std::optional<std::string> first;
  std::size_t first_at = kAbsent;
  for (const int slot : kNumberSlots) {
    const std::size_t at = items.at[slot];
    if (at == kAbsent || at >= first_at) continue;
    if (auto item = damaged_at(record, at, text_length(slot))) {
      first = std::move(item);
      first_at = at;
    }
  }
  return first;
}

}  // namespace

#if defined(__SSE2__)
namespace {

// What a short record's bytes tell, each kind as the bits of one word, the
// first character in the lowest bit.
struct RecordMarks {
  std::uint64_t blank = 0;
  std::uint64_t digit_or_point = 0;  // what a number is made of
  std::uint64_t point = 0;
  std::uint64_t number_equals = 0;      // the "=" of the values checked as numbers
  __m128i doubt = _mm_setzero_si128();  // a "!", or an "=" after a 0
};

// The marks of the sixteen characters `v` at `at`, of which `before` holds
// the characters one place earlier: an "=" is told by its key there. Blocks may overlap: a
// character marked twice is marked alike.
[[gnu::always_inline]] inline void mark_block(RecordMarks& m, __m128i v, __m128i before,
                                              std::size_t at) {
  const auto bits = [at](__m128i marks) {
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(marks))} << at;
  };
  const auto is = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
  const auto in_range = [](__m128i x, char low, char high) {
    const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(high - low))), d);
  };
  const __m128i equals = is(v, '=');
  m.blank |= bits(is(v, ' '));
  const __m128i point = is(v, '.');
  m.point |= bits(point);
  m.digit_or_point |= bits(_mm_or_si128(in_range(v, '0', '9'), point));
  // Keys 3, 4, 6 ... 9 and 21 are read as numbers; the values of keys 2
  // (62 among them) and 5 are names. Any other value is taken for one read
  // as a number too: the converters write no other keys, and a record
  // that holds one and is no number is left to the look item by item.
  const __m128i name_key = _mm_or_si128(is(before, '2'), is(before, '5'));
  m.number_equals |= bits(_mm_andnot_si128(name_key, equals));
  m.doubt = _mm_or_si128(m.doubt, _mm_or_si128(is(v, '!'), _mm_and_si128(equals, is(before, '0'))));
}

[[gnu::always_inline]] inline __m128i block_at(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The block at `at` of a record at `r`, at least one character in.
[[gnu::always_inline]] inline void mark_block_at(RecordMarks& m, const char* r, std::size_t at) {
  mark_block(m, block_at(r + at), block_at(r + at - 1), at);
}

// The first block of a record, its characters one place earlier those of
// the block moved up, a zero before the record.
[[gnu::always_inline]] inline void mark_first_block(RecordMarks& m, __m128i v) {
  mark_block(m, v, _mm_slli_si128(v, 1), 0);
}

// Whether a record of at most 63 characters is surely no end-of-data line
// and holds no damaged number, told from its bytes at once: where its
// blanks, digits and points are, each kind as the bits of one word,
// sixteen bytes compared at a time, and of each "=" whether its key is a
// name's, from the same bytes loaded one place earlier. A record of 17
// characters or more is read as blocks of sixteen that lie in it, the last
// ending at its end and overlapping the one before; a shorter one as
// words, zeros after it, so that no byte past the record is read. The
// values read as numbers, those after an "=" that a digit 3, 4, 6 ... 9 or
// "21" comes before, are among those checked: every value but a name's,
// each up to the next blank. Each must be digits with at most one point,
// at least one digit, a number as is_number_up_to_blank has it (which
// takes a sign before it too: a signed value, rare in a raw file, is left
// to the look item by item). The runs of a value's bytes are found by
// carries: one added at the start of a run of bits runs through it and
// stops at its end. A record with a "!", an item "0=", "-9" at its start,
// a value that holds an "=" or is empty, any other value that is no
// number, or any other doubt is left to the look that reads it item by
// item.
inline bool short_record_holds_whole_numbers(std::string_view record) {
  const std::size_t n = record.size();
  if (n > 63) return false;
  if (record.starts_with("-9") || record.substr(std::min<std::size_t>(1, n)).starts_with("-9"))
    return false;
  const char* const r = record.data();
  RecordMarks m;
  if (n > 16) {
    mark_first_block(m, block_at(r));
    if (n > 32) {
      mark_block_at(m, r, 16);
      mark_block_at(m, r, std::min<std::size_t>(32, n - 16));
    }
    mark_block_at(m, r, n - 16);
  } else {
    mark_first_block(
        m, _mm_set_epi64x(static_cast<long long>(characters_word(r + 8, n > 8 ? n - 8 : 0)),
                          static_cast<long long>(characters_word(r, n))));
  }
  if (_mm_movemask_epi8(m.doubt) != 0) return false;
  // The first characters of the values checked as numbers.
  const std::uint64_t starts = m.number_equals << 1;
  // Up to a blank, or the end: the runs of these bits.
  const std::uint64_t runs = ((std::uint64_t{1} << n) - 1) & ~m.blank;
  if ((starts & ~runs) != 0) return false;  // an empty value
  const std::uint64_t values = runs & ~(runs + starts);
  if ((values & ~m.digit_or_point) != 0) return false;  // an "=" among them too
  const std::uint64_t points = values & m.point;
  if (((values + points) & points) != 0) return false;  // a second point in a value
  // Else a value without a digit: a point alone.
  return ((points + (starts & points)) & ~values) == 0;
}

}  // namespace
#else
namespace {
bool short_record_holds_whole_numbers(std::string_view) { return false; }
}  // namespace
#endif

std::optional<std::string> damaged_number_item(std::string_view record) {
  RecordItems items;
  scan_items(record, items);
  return damaged_number_item(record, items);
}

std::optional<DamagedNumber> find_damaged_number(TextFile& raw) {
  long long line = 1;
  while (!raw.at_end()) {
    const std::string_view record = raw.read_line_view();
    // A usual record holds only numbers where numbers are read: it only
    // needs to be told from an end-of-data line.
    if (short_record_holds_whole_numbers(record)) {
      // Neither an end-of-data line nor damaged.
    } else if (RecordItems items; scan_usual_record<false>(record, items)) {
      if (end_of_data_line(record, items)) return std::nullopt;
    } else {
      RecordItems any;
      scan_items(record, any);
      if (end_of_data_line(record, any)) return std::nullopt;
      if (auto item = damaged_number_item(record, any)) return DamagedNumber{line, *item};
    }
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
    if (!parse_record(raw.read_line_view(), current, events)) return;
  }
  // The data ended before an end-of-data line could be read (a Ctrl-Z
  // before the appended line): the end of the data ends the raw file just
  // as that line would.
  events.end_of_data();
}

}  // namespace survey
