// Print form, number reading and using templates. The digits of a number are
// formed in extended precision: n = |x| * 10^(15 - e) as a long double,
// rounded to nearest even, so that every tool writes the same characters for
// the same double and the texts stored in CTL and FRD files read back alike.
#include "common/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "common/extended.h"
#include "common/number_text_digits.h"
#include "common/plain_decimal.h"
#include "platform/byte_words.h"
#include "platform/tool_error.h"

namespace survey {
namespace {

// The decimal shape of a finite double: its significant digits (no trailing
// zeros; empty for zero) and the exponent of the first digit, so that the
// value is 0.d1d2d3... * 10^(exponent + 1).
// At most 16 significant digits (20 for the integers below 10^16 that the
// fast path writes), held in place: no heap string per number.
class Digits {
 public:
  Digits() = default;
  explicit Digits(std::string_view text) : size_(text.size()) {
    std::copy(text.begin(), text.end(), text_);
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  char operator[](std::size_t i) const { return text_[i]; }
  std::string_view view() const { return {text_, size_}; }
  std::string_view substr(std::size_t from, std::size_t count = std::string_view::npos) const {
    return view().substr(from, count);
  }

 private:
  char text_[24] = {};
  std::size_t size_ = 0;
};

struct DecimalDigits {
  bool negative = false;
  Digits digits;
  int exponent = 0;
};

// 10^k in long double: exact up to 10^27 (5^27 still fits the 64-bit
// significand), so a table of those; beyond that powl.
constexpr long double kPowersOfTen[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                        1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                        1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                        1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

long double power_of_ten(int k) {
  if (k > 27) return std::pow(10.0L, static_cast<long double>(k));
  return k <= 0 ? 1.0L : kPowersOfTen[k];
}

// The 16-digit integer of |x| for a first-digit exponent e, rounded to
// nearest even (the default rounding mode) and converted in one step: the
// estimate of e is never more than one off, so the integer stays far below
// the 64-bit range.
std::int64_t scaled_digits(long double magnitude, int e) {
  return nearest_integer(e > 15 ? magnitude / power_of_ten(e - 15)
                                : magnitude * power_of_ten(15 - e));
}

// The doubles nearest to 10^-22 ... 10^22; 10^0 to 10^22 are exact.
constexpr double kDecimalPowers[] = {1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14,
                                     1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,
                                     1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,
                                     1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
                                     1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22};

constexpr std::int64_t kTen15Digits = 1000000000000000;
constexpr std::int64_t kTen16Digits = 10000000000000000;

constexpr std::int64_t kIntegerPowersOfTen[] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000,
                                                1000000000000000000};

// The last `count` decimal digits of n, leading zeros included, written at
// `out`.
void write_digits(char* out, std::uint64_t n, int count) {
  for (char* p = out + count; p != out; n /= 10) *--p = static_cast<char>('0' + n % 10);
}

// The 16 digits of an n below 10^16, as two halves of 8.
inline void write_sixteen_digits(char* out, std::uint64_t n) {
  static_assert(std::endian::native == std::endian::little);
  const std::uint64_t high = eight_digit_characters(static_cast<std::uint32_t>(n / 100000000));
  const std::uint64_t low = eight_digit_characters(static_cast<std::uint32_t>(n % 100000000));
  std::memcpy(out, &high, sizeof high);
  std::memcpy(out + 8, &low, sizeof low);
}

Digits without_trailing_zeros(std::string_view digits) {
  while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
  return Digits(digits);
}

// The 16 significant digits of |x| as an integer n in [10^15, 10^16) and the
// exponent e of the first digit: |x| is n * 10^(e - 15) to 16 digits. False
// for zero and the subnormal values, which print as 0.
bool sixteen_digits(double x, std::int64_t& n, int& e) {
  // Tested on the double, which the long double holds exactly.
  const double absolute = std::fabs(x);
  if (absolute < std::numeric_limits<double>::min()) return false;
  // The first digit's exponent estimated from the binary one (one off at
  // most): floor(b * log10 2) for |x| = 1.f * 2^b, b read from the exponent
  // bits (x is normal here). The floor is taken as a shift of a fixed-point
  // product: 78913 / 2^18 is log10 2 closely enough that for every
  // |b| < 1100 it gives the same integer as the double product.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const int b = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  e = (b * 78913) >> 18;
  // Whole numbers below 10^16 as they are (tested on the double, to stay
  // clear of the x87 rounding-mode switch): the estimate or one more is the
  // number of digits less one.
  // (The conversion to an integer and back tells a whole number without a
  // call of trunc: below 10^16 it is exact for every whole double.)
  const auto whole = absolute < 1e16 ? static_cast<std::int64_t>(absolute) : 0;
  if (absolute < 1e16 && static_cast<double>(whole) == absolute) {
    e += whole >= kIntegerPowersOfTen[e + 1] ? 1 : 0;
    n = whole * kIntegerPowersOfTen[15 - e];
    return true;
  }
  // The first digit lies at e or e + 1; for the usual magnitudes a look at
  // 10^(e + 1) picks the one, so that most values take one product. The
  // steps below settle any estimate.
  if (e >= -22 && e < 22) e += absolute >= kDecimalPowers[e + 23] ? 1 : 0;
  const long double magnitude = absolute;
  n = scaled_digits(magnitude, e);
  // The estimate of e can be one off either way; the bounds terminate since
  // a step up divides n by ten and a step down multiplies it by ten.
  for (int step = 0; step < 4; ++step) {
    if (n >= kTen16Digits) {
      n = scaled_digits(magnitude, ++e);
    } else if (n < kTen15Digits) {
      n = scaled_digits(magnitude, --e);
    } else {
      break;
    }
  }
  // A value just below a power of ten can give 16 digits at two exponents:
  // 9999999999999999 at its own e, and 1000000000000000 at e + 1, where the
  // product rounds up to the power. Its first digit is at e, so it keeps
  // its 16 digits (.9999999999999999 is not 1); only a value whose 16-digit
  // rounding itself reaches the power prints as the power. The steps above
  // end at e + 1 only when they came from above and the digits there are
  // exactly 10^15, so that is the one case to look one place lower.
  if (n == kTen15Digits) {
    const std::int64_t lower = scaled_digits(magnitude, e - 1);
    if (lower < kTen16Digits) {
      n = lower;
      --e;
    }
  }
  return true;
}

DecimalDigits decimal_digits(double x) {
  DecimalDigits d;
  std::int64_t n = 0;
  if (!sixteen_digits(x, n, d.exponent)) return d;
  d.negative = std::signbit(x);
  char buffer[16];
  write_sixteen_digits(buffer, static_cast<std::uint64_t>(n));
  d.digits = without_trailing_zeros(std::string_view(buffer, sizeof buffer));
  return d;
}

// The longest number_text: a sign, 16 digits, a point and "E+308".
constexpr std::size_t kNumberTextRoom = 24;

char* write_text(char* out, std::string_view text) {
  return std::copy(text.begin(), text.end(), out);
}

// The 16 digit characters as two 8-character words with '0' taken off
// each character: a zero digit is a zero byte, the first digits are the
// low bytes of `high`, the last the high bytes of `low`.
struct DigitWords {
  std::uint64_t high = 0, low = 0;
  explicit DigitWords(const char (&digits)[16]) {
    std::memcpy(&high, digits, sizeof high);
    std::memcpy(&low, digits + 8, sizeof low);
    high ^= 0x3030303030303030;
    low ^= 0x3030303030303030;
  }
};

// How many of the 16 digits come before the first that is not 0 (16 for
// all zeros).
int leading_zero_count(const char (&digits)[16]) {
  const DigitWords words(digits);
  return words.high != 0  ? std::countr_zero(words.high) / 8
         : words.low != 0 ? 8 + std::countr_zero(words.low) / 8
                          : 16;
}

// How many of n's 16 digits there are up to the last that is not 0.
std::size_t significant_count(const char (&digits)[16]) {
  const DigitWords words(digits);
  // (The first digit is not 0, so `high` is not 0.)
  return words.low != 0 ? 16 - static_cast<std::size_t>(std::countl_zero(words.low)) / 8
                        : 8 - static_cast<std::size_t>(std::countl_zero(words.high)) / 8;
}

// number_text of a value of sixteen_digits n and e, written at `out`
// (kNumberTextRoom characters of room); returns the end of the text.
char* write_digits_text(char* out, bool negative, std::int64_t n, int e) {
  *out++ = negative ? '-' : ' ';
  // n has 16 digits, the first never 0; trailing zeros are not printed.
  char digits[16];
  write_sixteen_digits(digits, static_cast<std::uint64_t>(n));
  const std::size_t count = significant_count(digits);
  const std::string_view significant(digits, count);
  if (e >= -1 && e <= 15) {
    const auto before_point = static_cast<std::size_t>(e + 1);
    // A whole number: its digits are n's first ones, zeros included.
    if (count <= before_point) return write_text(out, std::string_view(digits, before_point));
    out = write_text(out, significant.substr(0, before_point));
    *out++ = '.';
    return write_text(out, significant.substr(before_point));
  }
  *out++ = digits[0];
  if (count > 1) {
    *out++ = '.';
    out = write_text(out, significant.substr(1));
  }
  // The exponent in three digits: a normal double's lies in -308 .. 308.
  *out++ = 'E';
  *out++ = e < 0 ? '-' : '+';
  write_digits(out, static_cast<std::uint64_t>(e < 0 ? -e : e), 3);
  return out + 3;
}

// number_text written at `out` (kNumberTextRoom characters of room).
char* write_number_text(char* out, double x) {
  if (std::isnan(x)) return write_text(out, " NAN");
  if (std::isinf(x)) return write_text(out, x < 0 ? "-INF" : " INF");
  std::int64_t n = 0;
  int e = 0;
  if (!sixteen_digits(x, n, e)) return write_text(out, " 0");
  return write_digits_text(out, std::signbit(x), n, e);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 10^k, exact, for k in 0 .. 22.
double exact_power_of_ten(long long k) { return kDecimalPowers[22 + k]; }

}  // namespace

std::string number_text(double x) {
  char text[kNumberTextRoom];
  return {text, write_number_text(text, x)};
}

std::string print_form(double x) {
  char text[kNumberTextRoom + 1];
  char* end = write_number_text(text, x);
  *end++ = ' ';
  return {text, end};
}

namespace {

// Whether text[i] starts an exponent.
bool exponent_at(std::string_view text, std::size_t i) {
  return i < text.size() && is_exponent_letter(text[i]);
}

// The double nearest to the decimal number whose mantissa digits (a point
// among them, leading zeros already passed) start at `from`, times
// 10^exponent: the digits and their exponent as one text "d...de<exponent>"
// for the full conversion. The digits are read as number_value reads them:
// the mantissa ends at a second point (`point_before`: the first lies before
// `from`) or any other character. A value beyond the double range is
// infinite (or 0 when far below it).
double nearest_double(std::string_view text, std::size_t from, bool point_before,
                      long long exponent) {
  std::string digits;
  bool seen_point = point_before;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      digits += text[i];
    } else if (text[i] == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  const std::string normal = digits + "e" + std::to_string(exponent);
  double value = 0.0;
  const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    const long long first_digit_exponent = exponent + static_cast<long long>(digits.size()) - 1;
    value = first_digit_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

// number_value of any other text, from `i`, where the mantissa starts (the
// blanks and the sign passed). Kept out of number_value so that the plain
// decimals it reads at once need none of this one's registers saved.
[[gnu::noinline]] double full_number_value(std::string_view text, std::size_t i, bool negative) {
  const std::size_t n = text.size();
  // The mantissa: leading zeros pass (a zero after the point moves the
  // point's place), then the significant digits are counted, the first 15
  // kept as an integer, and the point's place is kept in `point_shift`:
  // the value is mantissa digits x 10^(exponent + point_shift).
  bool seen_point = false;
  long long point_shift = 0;
  for (; i < n; ++i) {
    if (text[i] == '0') {
      if (seen_point) --point_shift;
    } else if (text[i] == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  const std::size_t first_significant = i;
  const bool point_before_first = seen_point;
  std::int64_t mantissa = 0;
  std::size_t count = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      if (count < 15) mantissa = mantissa * 10 + (c - '0');
      ++count;
      if (seen_point) --point_shift;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  // No digit, or only zeros: 0 (never a negative zero).
  if (count == 0) return 0.0;
  long long exponent = 0;
  if (exponent_at(text, i)) {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) exponent_negative = text[j++] == '-';
    for (; j < n && is_digit(text[j]); ++j) {
      // Far beyond the double range either way; keeps the sum from overflowing.
      if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  exponent += point_shift;
  // Up to 15 digits are an integer that a double holds exactly, and 10^0 to
  // 10^22 are exact doubles: one multiplication or division, rounded to
  // nearest as every double operation is, gives the nearest double as the
  // full conversion would.
  double value = 0.0;
  if (count <= 15 && exponent >= -22 && exponent <= 22) {
    const double whole = static_cast<double>(mantissa);
    value = exponent >= 0 ? whole * exact_power_of_ten(exponent)
                          : whole / exact_power_of_ten(-exponent);
  } else {
    value = nearest_double(text, first_significant, point_before_first, exponent);
    if (value == 0.0) return 0.0;
  }
  return negative ? -value : value;
}

}  // namespace

double number_value(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  // Most numbers read are plain decimals of a few digits.
  double plain = 0;
  if (plain_number_value(text.substr(i), plain)) return plain;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  return full_number_value(text, i, negative);
}

// One field of a using template: a numeric field ("##.##") or a text field
// ("\  \", "!", "&"). `literal_after` is the literal text up to the next
// field or the end of the template.
struct UsingTemplate::Field {
  // A literal text, and a short one (most are a few blanks or a comma) also
  // as the first characters of a block of 16, which is written with one
  // store: what follows the text writes over the rest.
  struct Literal {
    std::string text;
    char block[16] = {};
    bool in_block = false;
  };
  bool numeric = false;
  int integer_positions = 0;
  int decimal_positions = 0;
  bool has_point = false;
  // Numeric fields: 10^integer_positions (infinite beyond 10^22), from which
  // a value has too many integer digits for the field however it rounds.
  double too_wide_from = 0;
  // Numeric fields of at most four decimals: 10^decimals, by which a value
  // is scaled to its field's units without the print form's digits (see
  // write_short_fixed); 0 for the other fields.
  double short_scale = 0;
  // Numeric fields of 1 to 8 digit places and at most four decimals (every
  // field of a listing's table) are written from one word of 8 digits (see
  // write_narrow_digits): a value of magnitude below `narrow_below`
  // (10^integer_positions; 0 for the other fields) takes that path. The
  // field's places are the word's last ones, from byte `narrow_shown`; the
  // decimals from byte 8 - decimals (`narrow_fraction`, 7 where there are
  // none); the last byte that may be a leading blank is `narrow_keep`.
  double narrow_below = 0;
  int narrow_shown = 0;
  int narrow_fraction = 0;
  int narrow_keep = 0;
  // Text fields: the width, or 0 for "&" (the whole text).
  std::size_t text_width = 0;
  Literal literal_after;
};

struct UsingTemplate::Parsed {
  Field::Literal literal_before;
  std::vector<Field> fields;
  // The most a line of one item per field can take, known once unless a
  // "&" field takes its text's width (0 then, and when there is no field).
  std::size_t one_round_room = 0;
};

namespace {

using UsingField = UsingTemplate::Field;
using ParsedTemplate = UsingTemplate::Parsed;

// The most a numeric field can take: its positions, or the overflow form
// ("%", a number_text without its blank, a blank) where that is longer.
std::size_t number_room(const UsingField& field) {
  return std::max(static_cast<std::size_t>(field.integer_positions), kNumberTextRoom + 1) + 1 +
         static_cast<std::size_t>(field.decimal_positions);
}

// Splits a template into its leading literal text and its fields. "_" makes
// the next character a literal (a "_" at the very end stands for itself). A
// "\" without a closing "\" after its blanks is a literal. The numeric field
// characters "+", "-", "*", "$", "," and "^" are taken as literals: no
// template of the suite formats with them, and as literals they cannot
// swallow a template's text. A point right after the "#" run ("###.")
// belongs to the field and is printed, so the field keeps its width.
ParsedTemplate parse_template(std::string_view t) {
  ParsedTemplate parsed;
  std::string* literal = &parsed.literal_before.text;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    const bool hash_next = i + 1 < t.size() && t[i + 1] == '#';
    if (c == '#' || (c == '.' && hash_next)) {
      UsingField field;
      field.numeric = true;
      for (; i < t.size(); ++i) {
        if (t[i] == '#') {
          (field.has_point ? field.decimal_positions : field.integer_positions)++;
        } else if (t[i] == '.' && !field.has_point) {
          field.has_point = true;
        } else {
          break;
        }
      }
      parsed.fields.push_back(field);
      literal = &parsed.fields.back().literal_after.text;
      continue;
    }
    if (c == '\\') {
      std::size_t j = i + 1;
      while (j < t.size() && t[j] == ' ') ++j;
      if (j < t.size() && t[j] == '\\') {
        UsingField field;
        field.text_width = j - i + 1;
        parsed.fields.push_back(field);
        literal = &parsed.fields.back().literal_after.text;
        i = j + 1;
        continue;
      }
    }
    if (c == '!' || c == '&') {
      UsingField field;
      field.text_width = c == '!' ? 1 : 0;
      parsed.fields.push_back(field);
      literal = &parsed.fields.back().literal_after.text;
      ++i;
      continue;
    }
    if (c == '_' && i + 1 < t.size()) ++i;
    *literal += t[i];
    ++i;
  }
  const auto settle = [](UsingField::Literal& literal) {
    literal.in_block = literal.text.size() <= sizeof literal.block;
    if (literal.in_block) std::copy(literal.text.begin(), literal.text.end(), literal.block);
  };
  settle(parsed.literal_before);
  for (UsingField& field : parsed.fields) {
    settle(field.literal_after);
    if (field.numeric) {
      field.too_wide_from = field.integer_positions <= 22
                                ? exact_power_of_ten(field.integer_positions)
                                : std::numeric_limits<double>::infinity();
      const int decimals = field.decimal_positions;
      if (decimals <= 4 && (decimals == 0 || field.has_point))
        field.short_scale = exact_power_of_ten(decimals);
      const int places = field.integer_positions + decimals;
      if (field.short_scale != 0 && places >= 1 && places <= 8) {
        field.narrow_below = field.too_wide_from;
        field.narrow_shown = 8 - places;
        field.narrow_fraction = decimals == 0 ? 7 : 8 - decimals;
        field.narrow_keep = 7 - decimals;
      }
    }
  }
  if (parsed.fields.empty()) return parsed;
  std::size_t room = parsed.literal_before.text.size();
  for (const UsingField& field : parsed.fields) {
    if (!field.numeric && field.text_width == 0) return parsed;
    room +=
        (field.numeric ? number_room(field) : field.text_width) + field.literal_after.text.size();
  }
  parsed.one_round_room = room;
  return parsed;
}

// A non-negative value in fixed notation rounded to `decimals` places:
// integer digits without leading zeros (empty when none) and exactly
// `decimals` fraction digits.
struct FixedDigits {
  std::string_view integer;
  std::string_view fraction;
};

FixedDigits round_fixed(const DecimalDigits& d, int decimals, std::string& kept) {
  if (d.digits.empty()) {
    kept.assign(static_cast<std::size_t>(decimals), '0');
    return {{}, kept};
  }
  // digit(p): the digit of place 10^p.
  const auto digit = [&d](int p) -> int {
    const int index = d.exponent - p;
    if (index < 0 || index >= static_cast<int>(d.digits.size())) return 0;
    return d.digits[static_cast<std::size_t>(index)] - '0';
  };
  const int top = d.exponent > 0 ? d.exponent : 0;
  // Places top .. -decimals.
  kept.resize(static_cast<std::size_t>(top + decimals + 1));
  for (int p = top; p >= -decimals; --p)
    kept[static_cast<std::size_t>(top - p)] = static_cast<char>('0' + digit(p));
  // Decimal half-up on the magnitude: a first dropped digit of 5 or more
  // carries into the kept digits.
  if (digit(-decimals - 1) >= 5) {
    std::size_t k = kept.size();
    while (k > 0 && kept[k - 1] == '9') kept[--k] = '0';
    if (k == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[k - 1];
    }
  }
  const std::string_view all = kept;
  const std::size_t fraction_start = all.size() - static_cast<std::size_t>(decimals);
  FixedDigits fixed{all.substr(0, fraction_start), all.substr(fraction_start)};
  const std::size_t first = fixed.integer.find_first_not_of('0');
  fixed.integer =
      first == std::string_view::npos ? std::string_view() : fixed.integer.substr(first);
  return fixed;
}

// round_fixed done on the 16-digit integer itself, for a value of at most
// 18 digits from its first digit to the last kept place: the kept digits as
// one integer `kept` (the value is about kept / 10^decimals) and how many
// they are, the first never 0. False (nothing done) for the values that
// count as zero and the wide ones.
// The rounding is done on n, without a branch on the digits: with d dropped
// places, n + 5 * 10^(d-1) has as its leading digits those of n / 10^d
// rounded half up (floor(n / 10^d + 1/2)); a carry out of the first digit
// makes it 10^16 plus less than one kept unit, which leaves one more kept
// digit, a 1 and zeros.
bool round_fixed_at_once(std::int64_t n, int e, int decimals, std::uint64_t& kept, int& count) {
  if (decimals > 18 || e < -36) return false;
  const int kept_count = e + decimals + 1;
  if (kept_count > 18) return false;
  const auto digits = static_cast<std::uint64_t>(n);
  if (kept_count >= 16) {
    // Every digit kept, and zeros for the places past them.
    kept = digits * static_cast<std::uint64_t>(kIntegerPowersOfTen[kept_count - 16]);
    count = kept_count;
  } else if (kept_count < 0) {
    // The first digit lies below the first dropped place: nothing is kept.
    kept = 0;
    count = 0;
  } else {
    const auto unit = static_cast<std::uint64_t>(kIntegerPowersOfTen[16 - kept_count]);
    const std::uint64_t rounded = digits + unit / 2;
    kept = rounded / unit;
    count = kept_count + (rounded >= static_cast<std::uint64_t>(kTen16Digits) ? 1 : 0);
  }
  return true;
}

// The fields are written with whole-word stores that can reach past the
// characters they write, into what the next field or literal writes over:
// a line is written where it has this much room past its end.
constexpr std::size_t kStoreSlack = 32;

constexpr char kSixteenBlanks[] = "                ";

// The characters of a text field: written exactly, short ones without a
// library call. (This, write_text_field and write_units are written in
// place where they are called: for a few characters each, a call and its
// saved registers cost about as much as the work.)
[[gnu::always_inline]] inline char* write_text_characters(char* out, std::string_view text) {
  const std::size_t count = text.size();
  if (count >= 16) {
    std::memcpy(out, text.data(), count);
  } else if (count >= 8) {
    copy_both_ends<8>(out, text.data(), count);
  } else if (count >= 4) {
    copy_both_ends<4>(out, text.data(), count);
  } else if (count >= 2) {
    copy_both_ends<2>(out, text.data(), count);
  } else if (count == 1) {
    *out = text[0];
  }
  return out + count;
}

// A literal text of a template (kStoreSlack characters of room past it).
char* write_literal(char* out, const UsingField::Literal& literal) {
  if (literal.in_block) {
    std::memcpy(out, literal.block, sizeof literal.block);
  } else {
    std::memcpy(out, literal.text.data(), literal.text.size());
  }
  return out + literal.text.size();
}

// A number too wide for its field (and a NaN or an infinity, which no field
// can hold) shows as "%" and its print form, leading blank dropped: from
// the number's text in `text`.
char* write_overflow_form(char* out, const char* text, const char* end) {
  if (*text == ' ') ++text;
  *out++ = '%';
  out = std::copy(text, end, out);
  *out++ = ' ';
  return out;
}

// Writes a number that fits its field at `out`: blanks, its sign, its
// `integer_digits` digits (a lone 0 where there are none and there is room
// for it), the point and the decimals. The digits are written from the last
// place back, each as `next_digit` gives it, so that a value's digits are
// taken from an integer with no text made of them first. Returns the end.
template <typename NextDigit>
char* write_fixed(char* out, const UsingField& field, bool negative, int integer_digits,
                  NextDigit next_digit) {
  char* const end =
      out + field.integer_positions + (field.has_point ? 1 + field.decimal_positions : 0);
  char* p = end;
  if (field.has_point) {
    for (int i = 0; i < field.decimal_positions; ++i) *--p = next_digit();
    *--p = '.';
  }
  for (int i = 0; i < integer_digits; ++i) *--p = next_digit();
  const int sign_width = negative ? 1 : 0;
  if (integer_digits == 0 && sign_width < field.integer_positions) *--p = '0';
  if (negative) *--p = '-';
  while (p != out) *--p = ' ';
  return end;
}

// The index of the first digit that is not 0 among the 8 of a word of
// eight_digit_characters (8 when all are 0).
inline int leading_zeros_of_word(std::uint64_t digits) {
  const std::uint64_t values = digits ^ 0x3030303030303030;
  return values == 0 ? 8 : std::countr_zero(values) / 8;
}

// Writes units / 10^d in a narrow field (see Field) at `out` (kStoreSlack
// characters of room past the field), for units below 10^8: the field is
// the last of the 8 digits of units, the leading zeros blanked but for a
// lone 0 before the point, with the sign and the point put in. It is formed
// in a register and written with stores alone, each over the part of the
// one before that it corrects: digits read back from memory just written
// in other sizes would wait for those stores to complete. Returns the end,
// or nullptr (nothing written) when the digits and the sign take more than
// the field's integer positions, and for a negative value with no integer
// digit in a field of one position (the sign alone before the point),
// which write_units writes.
[[gnu::always_inline]] inline char* write_narrow_digits(char* out, const UsingField& field,
                                                        bool negative, std::uint32_t units) {
  std::uint64_t digits = eight_digit_characters(units);
  // The first byte shown as a digit: the first that is not 0, or the units
  // place before the point.
  const int first = std::min(leading_zeros_of_word(digits), field.narrow_keep);
  const int sign = negative ? 1 : 0;
  if (first - sign < field.narrow_shown) return nullptr;
  const std::uint64_t before_first = (std::uint64_t{1} << (8 * first)) - 1;
  digits = (digits & ~before_first) | (0x2020202020202020 & before_first);
  // The blank before the first digit becomes the sign.
  if (negative) digits += std::uint64_t{'-' - ' '} << (8 * (first - 1));
  const std::uint64_t shown = digits >> (8 * field.narrow_shown);
  const std::uint64_t fraction = digits >> (8 * field.narrow_fraction);
  const int positions = field.integer_positions;
  std::memcpy(out, &shown, sizeof shown);
  // Without a point, these two go past the field's end, where what follows
  // writes over them.
  out[positions] = '.';
  std::memcpy(out + positions + 1, &fraction, sizeof fraction);
  return out + positions + (field.has_point ? 1 + field.decimal_positions : 0);
}

// Writes the number units / 10^d (d the field's decimals, units below
// 10^16) with its sign at `out` (kStoreSlack characters of room past the
// field) as write_fixed does; returns the end, or nullptr (nothing
// written) when its digits and sign take more than the field's integer
// positions.
[[gnu::always_inline]] inline char* write_units(char* out, const UsingField& field, bool negative,
                                                std::uint64_t units) {
  if (field.narrow_below != 0 && units < 100000000) {
    if (char* end = write_narrow_digits(out, field, negative, static_cast<std::uint32_t>(units)))
      return end;
  }
  // The 16 digits of units, zeros in front, and how many there are. Most
  // values of a listing take no more than 8 of them.
  char digits[16];
  if (units < 100000000) {
    const std::uint64_t low = eight_digit_characters(static_cast<std::uint32_t>(units));
    std::memcpy(digits, "00000000", 8);
    std::memcpy(digits + 8, &low, sizeof low);
  } else {
    write_sixteen_digits(digits, units);
  }
  const int leading_zeros = leading_zero_count(digits);
  const int decimals = field.decimal_positions;
  const int positions = field.integer_positions;
  const int integer_digits = std::max(0, 16 - leading_zeros - decimals);
  if (integer_digits + (negative ? 1 : 0) > positions) return nullptr;
  if (positions + decimals > 16) {
    // The places before the 16 digits, where a field has more, are zeros.
    const char* next = digits + sizeof digits;
    return write_fixed(out, field, negative, integer_digits,
                       [&] { return next == digits ? '0' : *--next; });
  }
  // A field of at most 16 digit positions is the last of the 16 digits
  // with the leading zeros blanked, a lone 0 kept and the point put in:
  // written as 16 blanks, the 16 characters from the first digit kept on
  // (the window has room to read them), the sign, the point and a word of
  // the decimals, each store over the part of the one before that it
  // corrects.
  char window[32] = {};
  std::memcpy(window, digits, sizeof digits);
  const int point_at = 16 - decimals;
  int first = point_at - integer_digits;
  if (integer_digits == 0 && (negative ? 1 : 0) < positions) --first;
  char* const first_out = out + (first - (point_at - positions));
  std::memcpy(out, kSixteenBlanks, 16);
  std::memcpy(first_out, window + first, 16);
  if (negative) first_out[-1] = '-';
  char* end = out + positions;
  if (field.has_point) {
    *end++ = '.';
    if (decimals <= 8) {
      std::memcpy(end, window + point_at, 8);
    } else {
      std::memcpy(end, window + point_at, 16);
    }
    end += decimals;
  }
  return end;
}

// A number of the usual size in a field of at most four decimals, written
// without the print form's 16 digits: the double product |x| times 10^d
// lies within 2^-53 of the exact one and the print form's digits within
// 10^-15 of |x| (both relative), so unless that product lies that close to
// a half unit they round to the same field digits as the product itself,
// its nearest integer. Returns the end, or nullptr (nothing written) for
// the other values, the ones too wide for the field among them, which take
// the print form's digits.
// The field's units of a magnitude below 10^11 in a field of short_scale,
// as write_short_fixed takes them; false where they may not be the field's.
[[gnu::always_inline]] inline bool short_units(const UsingField& field, double absolute,
                                               double& units) {
  const double scaled = absolute * field.short_scale;
  // Below 2^52, adding 2^52 leaves no fraction bit: the sum, less 2^52
  // again (exactly), is the nearest integer, as the rounding mode gives it.
  units = (scaled + 0x1p52) - 0x1p52;
  const double from_half = 0.5 - std::fabs(scaled - units);
  return from_half > scaled * 0x1p-48;
}

char* write_short_fixed(char* out, const UsingField& field, double x) {
  if (field.short_scale == 0) return nullptr;
  const double absolute = std::fabs(x);
  // From 1E-30 a value has a sign in any field, as in write_number.
  if (!(absolute >= 1e-30 && absolute < 1e11)) return nullptr;
  double units = 0;
  if (!short_units(field, absolute, units)) return nullptr;
  return write_units(out, field, std::signbit(x), static_cast<std::uint64_t>(units));
}

// write_short_fixed of a value that fits a narrow field (see Field), for
// the most usual numbers: written in place by the template's writer, with
// nothing else checked first. Returns nullptr (nothing written) for the
// others.
[[gnu::always_inline]] inline char* write_narrow_number(char* out, const UsingField& field,
                                                        double x) {
  const double absolute = std::fabs(x);
  if (!(absolute >= 1e-30 && absolute < field.narrow_below)) return nullptr;
  double units = 0;
  if (!short_units(field, absolute, units) || !(units < 1e8)) return nullptr;
  return write_narrow_digits(out, field, std::signbit(x), static_cast<std::uint32_t>(units));
}

// Writes a number in its field at `out` (number_room characters of room
// and kStoreSlack past them); returns the end.
[[gnu::noinline]] char* write_number(char* out, const UsingField& field, double x) {
  char text[kNumberTextRoom];
  // A value of more integer digits than the field has positions, and a NaN
  // or an infinity, overflows: no digits are formed for the field.
  const double absolute = std::fabs(x);
  if (!(absolute < field.too_wide_from)) {
    // The most usual of them, a whole number below 10^15 (a point number
    // past its field), has its digits as its print form: "%", the sign,
    // the digits and a blank, written with one store of 16 characters.
    const auto whole = absolute < 1e15 ? static_cast<std::uint64_t>(absolute) : 0;
    if (whole == 0 || static_cast<double>(whole) != absolute)
      return write_overflow_form(out, text, write_number_text(text, x));
    *out++ = '%';
    if (std::signbit(x)) *out++ = '-';
    if (whole < 100000000) {
      // Formed in a register, as in write_narrow_digits.
      const std::uint64_t digits = eight_digit_characters(static_cast<std::uint32_t>(whole));
      const int leading_zeros = leading_zeros_of_word(digits);
      const std::uint64_t shown = digits >> (8 * leading_zeros);
      std::memcpy(out, &shown, sizeof shown);
      out += 8 - leading_zeros;
    } else {
      char digits[16];
      write_sixteen_digits(digits, whole);
      const int leading_zeros = leading_zero_count(digits);
      char window[32] = {};
      std::memcpy(window, digits, sizeof digits);
      std::memcpy(out, window + leading_zeros, 16);
      out += 16 - leading_zeros;
    }
    *out++ = ' ';
    return out;
  }
  if (char* end = write_short_fixed(out, field, x)) return end;
  std::int64_t n = 0;
  int e = 0;
  // Zero, and the values this small, count as 0 in any field: no integer
  // digits, zeros for the fraction, no sign; they always fit.
  if (!sixteen_digits(x, n, e) || e < -36) return write_units(out, field, false, 0);
  const bool negative = std::signbit(x);
  const int sign_width = negative ? 1 : 0;
  // A value with e + 1 integer digits keeps at least as many however it is
  // rounded: one too wide for its field overflows without being rounded.
  // (A carry can still make it one digit too wide.)
  const auto overflows = [&](int integer_digits) {
    return integer_digits + sign_width > field.integer_positions;
  };
  const auto overflow_form = [&] {
    return write_overflow_form(out, text, write_digits_text(text, negative, n, e));
  };
  if (overflows(e + 1)) return overflow_form();
  std::uint64_t kept = 0;
  int count = 0;
  if (round_fixed_at_once(n, e, field.decimal_positions, kept, count)) {
    if (count <= 16) {
      char* const end = write_units(out, field, negative, kept);
      return end != nullptr ? end : overflow_form();
    }
    const int integer_digits = std::max(0, count - field.decimal_positions);
    if (overflows(integer_digits)) return overflow_form();
    return write_fixed(out, field, negative, integer_digits, [&kept] {
      const char digit = static_cast<char>('0' + kept % 10);
      kept /= 10;
      return digit;
    });
  }
  // The wide ones, from their decimal digits; their room is kept from
  // number to number.
  static std::string kept_text;
  const FixedDigits fixed = round_fixed(decimal_digits(x), field.decimal_positions, kept_text);
  const int integer_digits = static_cast<int>(fixed.integer.size());
  if (overflows(integer_digits)) return overflow_form();
  // From the last place back: the fraction's digits, then the integer's.
  std::string_view fraction = fixed.fraction;
  std::string_view integer = fixed.integer;
  return write_fixed(out, field, negative, integer_digits, [&] {
    std::string_view& from = fraction.empty() ? integer : fraction;
    const char digit = from.back();
    from.remove_suffix(1);
    return digit;
  });
}

// A text field takes its width, a "&" field the whole text.
std::size_t text_room(const UsingField& field, std::string_view text) {
  return field.text_width == 0 ? text.size() : field.text_width;
}

// Writes a text in its field at `out` (kStoreSlack characters of room past
// the field): the field's width of blanks with the text's kept characters
// over them.
[[gnu::always_inline]] inline char* write_text_field(char* out, const UsingField& field,
                                                     std::string_view text) {
  if (field.text_width == 0) return write_text_characters(out, text);
  if (field.text_width <= 16) {
    std::memcpy(out, kSixteenBlanks, 16);
  } else {
    std::memset(out, ' ', field.text_width);
  }
  write_text_characters(out, text.substr(0, field.text_width));
  return out + field.text_width;
}

// The items of format_using, format_numbers and format_line: the number an
// item holds, or nullptr, and the text it holds, or nothing.
const double* number_of(const double& x) { return &x; }
const double* number_of(const UsingItem& item) { return std::get_if<double>(&item); }
const double* number_of(const UsingView& item) { return std::get_if<double>(&item); }
std::optional<std::string_view> text_of(double /*item*/) { return std::nullopt; }
std::optional<std::string_view> text_of(const UsingItem& item) {
  if (const std::string* text = std::get_if<std::string>(&item)) return *text;
  return std::nullopt;
}
std::optional<std::string_view> text_of(const UsingView& item) {
  if (const std::string_view* text = std::get_if<std::string_view>(&item)) return *text;
  return std::nullopt;
}

// A template parsed once: the tools format every line of a listing with
// one of a few templates, so the last ones used are kept parsed.
const ParsedTemplate& prepared(std::string_view using_template) {
  struct Prepared {
    std::string text;
    ParsedTemplate parsed;
  };
  constexpr std::size_t kKept = 16;
  static std::vector<Prepared> kept;
  static std::size_t oldest = 0;
  for (const Prepared& p : kept)
    if (p.text == using_template) return p.parsed;
  Prepared fresh{std::string(using_template), parse_template(using_template)};
  if (kept.size() < kKept) {
    kept.push_back(std::move(fresh));
    return kept.back().parsed;
  }
  Prepared& slot = kept[oldest];
  oldest = (oldest + 1) % kKept;
  slot = std::move(fresh);
  return slot.parsed;
}

// Writes an item in its field and the literal text after the field; an
// item of the other kind than the field is ToolError 13.
template <typename Item>
char* write_item(char* out, const UsingField& field, const Item& item) {
  if (field.numeric) {
    const double* x = number_of(item);
    if (x == nullptr) error_stop(err::kTypeMismatch);
    char* const end = write_narrow_number(out, field, *x);
    out = end != nullptr ? end : write_number(out, field, *x);
  } else {
    const std::optional<std::string_view> text = text_of(item);
    if (!text) error_stop(err::kTypeMismatch);
    out = write_text_field(out, field, *text);
  }
  return write_literal(out, field.literal_after);
}

// The longest line of one round that format_one_round forms on the stack.
constexpr std::size_t kOneRoundRoom = 512;

// The usual line: one item for each field, no "&" field. The most it can
// take is known from the template, so it is written in one pass into a
// buffer of that room (the line as it was when an item is refused), then
// copied into `line`, which is resized only when its length changes.
template <typename Item>
char* write_one_round(char* out, const ParsedTemplate& parsed, std::span<const Item> items) {
  out = write_literal(out, parsed.literal_before);
  for (std::size_t i = 0; i < items.size(); ++i) out = write_item(out, parsed.fields[i], items[i]);
  return out;
}

template <typename Item>
void format_one_round(std::string& line, const ParsedTemplate& parsed,
                      std::span<const Item> items) {
  char buffer[kOneRoundRoom + kStoreSlack];
  char* const out = write_one_round(buffer, parsed, items);
  const auto size = static_cast<std::size_t>(out - buffer);
  if (line.size() != size) line.resize(size);
  std::memcpy(line.data(), buffer, size);
}

// Each item takes the next field; when the fields are used up the template
// starts again from its beginning, its leading literal text included.
// The line is sized once for the most its items can take and written in
// place, then cut to what was written.
template <typename Item>
void format_into(std::string& line, const ParsedTemplate& parsed, std::span<const Item> items) {
  if (items.empty()) {
    line = parsed.literal_before.text;
    return;
  }
  if (items.size() == parsed.fields.size() && parsed.one_round_room != 0 &&
      parsed.one_round_room <= kOneRoundRoom) {
    format_one_round(line, parsed, items);
    return;
  }
  if (parsed.fields.empty()) error_stop(err::kIllegalFunctionCall);
  std::size_t room = parsed.literal_before.text.size();
  std::size_t next = 0;
  for (const Item& item : items) {
    if (next == parsed.fields.size()) {
      next = 0;
      room += parsed.literal_before.text.size();
    }
    const UsingField& field = parsed.fields[next++];
    if (field.numeric != (number_of(item) != nullptr)) error_stop(err::kTypeMismatch);
    room += (field.numeric ? number_room(field) : text_room(field, *text_of(item))) +
            field.literal_after.text.size();
  }
  line.resize(room + kStoreSlack);
  char* out = write_literal(line.data(), parsed.literal_before);
  next = 0;
  for (const Item& item : items) {
    if (next == parsed.fields.size()) {
      next = 0;
      out = write_literal(out, parsed.literal_before);
    }
    out = write_item(out, parsed.fields[next++], item);
  }
  line.resize(static_cast<std::size_t>(out - line.data()));
}

}  // namespace

std::string format_using(std::string_view using_template, std::span<const UsingItem> items) {
  std::string line;
  format_into(line, prepared(using_template), items);
  return line;
}

void format_numbers(std::string& line, std::string_view using_template,
                    std::span<const double> numbers) {
  format_into(line, prepared(using_template), numbers);
}

UsingTemplate::UsingTemplate(std::string_view text)
    : parsed_(std::make_shared<const Parsed>(parse_template(text))) {}

void format_numbers(std::string& line, const UsingTemplate& using_template,
                    std::span<const double> numbers) {
  format_into(line, *using_template.parsed_, numbers);
}

void format_line(std::string& line, const UsingTemplate& using_template,
                 std::span<const UsingView> items) {
  format_into(line, *using_template.parsed_, items);
}

std::size_t numbers_room(const UsingTemplate& using_template) {
  const ParsedTemplate& parsed = *using_template.parsed_;
  return parsed.one_round_room == 0 ? 0 : parsed.one_round_room + kStoreSlack;
}

char* write_numbers(char* out, const UsingTemplate& using_template,
                    std::span<const double> numbers) {
  const ParsedTemplate& parsed = *using_template.parsed_;
  if (numbers.size() != parsed.fields.size() || parsed.one_round_room == 0)
    error_stop(err::kIllegalFunctionCall);
  return write_one_round(out, parsed, numbers);
}

}  // namespace survey
