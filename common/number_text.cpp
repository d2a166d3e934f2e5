// Print form, number reading and using templates. The digits of a number are
// formed in extended precision: n = |x| * 10^(15 - e) as a long double,
// rounded to nearest even, so that every tool writes the same characters for
// the same double and the texts stored in CTL and FRD files read back alike.
#include "common/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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
// 2^63.
// The rounding is done in place of a call to llrint, with the same result:
// for 0 <= s < 2^63 the sum s + 2^63 lies in [2^63, 2^64), where the
// extended format's 64-bit significand has a unit of exactly 1, so the sum
// is s rounded to an integer as llrint rounds it (nearest, ties to even:
// 2^63 is even), and the significand bits are that integer plus 2^63.
std::int64_t scaled_digits(long double magnitude, int e) {
  const long double scaled =
      e > 15 ? magnitude / power_of_ten(e - 15) : magnitude * power_of_ten(15 - e);
  const long double shifted = scaled + 0x1p63L;
  std::uint64_t significand = 0;
  std::memcpy(&significand, &shifted, sizeof significand);
  return static_cast<std::int64_t>(significand - (std::uint64_t{1} << 63));
}

constexpr std::int64_t kTen15Digits = 1000000000000000;
constexpr std::int64_t kTen16Digits = 10000000000000000;
constexpr std::int64_t kNearTen16 = 9999999999999990;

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

// "00", "01" ... "99": the digits are written two at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The last `count` decimal digits of n, leading zeros included, written at
// `out`.
void write_digits(char* out, std::uint64_t n, int count) {
  char* p = out + count;
  for (; count >= 2; count -= 2) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[static_cast<std::size_t>(2 * (n % 100))], 2);
    n /= 100;
  }
  if (count == 1) *--p = static_cast<char>('0' + n % 10);
}

// How many decimal digits n has (1 for 0); n below 10^19.
int digit_count(std::uint64_t n) {
  int count = 1;
  while (count < 19 && n >= static_cast<std::uint64_t>(kIntegerPowersOfTen[count])) ++count;
  return count;
}

Digits without_trailing_zeros(std::string_view digits) {
  while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
  return Digits(digits);
}

// The 16 significant digits of |x| as an integer n in [10^15, 10^16) and the
// exponent e of the first digit: |x| is n * 10^(e - 15) to 16 digits. False
// for zero and the subnormal values, which print as 0.
bool sixteen_digits(double x, std::int64_t& n, int& e) {
  const long double magnitude = std::fabs(static_cast<long double>(x));
  if (magnitude < std::numeric_limits<double>::min()) return false;
  // Whole numbers below 10^16 as they are (tested on the double, which the
  // long double holds exactly, to stay clear of the x87 rounding-mode switch).
  const double absolute = std::fabs(x);
  if (absolute < 1e16 && std::trunc(absolute) == absolute) {
    const auto whole = static_cast<std::int64_t>(absolute);
    e = 0;
    while (e < 15 && whole >= kIntegerPowersOfTen[e + 1]) ++e;
    n = whole * kIntegerPowersOfTen[15 - e];
    return true;
  }
  // The first digit's exponent estimated from the binary one (one off at
  // most; the steps below settle it as they settle any estimate):
  // floor(b * log10 2) for |x| = 1.f * 2^b, b read from the exponent bits (x
  // is normal here). The floor is taken as a shift of a fixed-point product:
  // 78913 / 2^18 is log10 2 closely enough that for every |b| < 1100 it gives
  // the same integer as the double product did.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const int b = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  e = (b * 78913) >> 18;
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
  // A value just below a power of ten can give 16 digits at two exponents
  // (9999999999999999 at e or 1000000000000000 at e + 1); the higher one
  // wins, so 0.09999999999999999 prints as .1 whatever the estimate was.
  // Only 16 digits close to 10^16 can: below kNearTen16 the digits at e + 1
  // are under 999999999999999.5 by far more than the products' rounding.
  if (n >= kNearTen16 && scaled_digits(magnitude, e + 1) >= kTen15Digits)
    n = scaled_digits(magnitude, ++e);
  return true;
}

DecimalDigits decimal_digits(double x) {
  DecimalDigits d;
  std::int64_t n = 0;
  if (!sixteen_digits(x, n, d.exponent)) return d;
  d.negative = std::signbit(x);
  char buffer[16];
  write_digits(buffer, static_cast<std::uint64_t>(n), 16);
  d.digits = without_trailing_zeros(std::string_view(buffer, sizeof buffer));
  return d;
}

// The longest number_text: a sign, 16 digits, a point and "E+308".
constexpr std::size_t kNumberTextRoom = 24;

char* write_text(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// number_text written at `out` (kNumberTextRoom characters of room); returns
// the end of the text.
char* write_number_text(char* out, double x) {
  if (std::isnan(x)) return write_text(out, " NAN");
  if (std::isinf(x)) return write_text(out, x < 0 ? "-INF" : " INF");
  std::int64_t n = 0;
  int e = 0;
  if (!sixteen_digits(x, n, e)) return write_text(out, " 0");
  *out++ = std::signbit(x) ? '-' : ' ';
  // n has 16 digits, the first never 0; trailing zeros are not printed.
  char digits[16];
  write_digits(digits, static_cast<std::uint64_t>(n), 16);
  std::size_t count = 16;
  while (digits[count - 1] == '0') --count;
  const std::string_view significant(digits, count);
  if (e >= -1 && e <= 15) {
    const auto before_point = static_cast<std::size_t>(e + 1);
    if (count <= before_point) {
      out = write_text(out, significant);
      std::memset(out, '0', before_point - count);
      return out + (before_point - count);
    }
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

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

}  // namespace

double number_value(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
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
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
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
    value =
        exponent >= 0 ? whole * kExactPowersOfTen[exponent] : whole / kExactPowersOfTen[-exponent];
  } else {
    value = nearest_double(text, first_significant, point_before_first, exponent);
    if (value == 0.0) return 0.0;
  }
  return negative ? -value : value;
}

namespace {

// One field of a using template: a numeric field ("##.##") or a text field
// ("\  \", "!", "&"). `literal_after` is the literal text up to the next
// field or the end of the template.
struct UsingField {
  bool numeric = false;
  int integer_positions = 0;
  int decimal_positions = 0;
  bool has_point = false;
  // Text fields: the width, or 0 for "&" (the whole text).
  std::size_t text_width = 0;
  std::string literal_after;
};

struct ParsedTemplate {
  std::string literal_before;
  std::vector<UsingField> fields;
};

// Splits a template into its leading literal text and its fields. "_" makes
// the next character a literal (a "_" at the very end stands for itself). A
// "\" without a closing "\" after its blanks is a literal. The numeric field
// characters "+", "-", "*", "$", "," and "^" are taken as literals: no
// template of the suite formats with them, and as literals they cannot
// swallow a template's text. A point right after the "#" run ("###.")
// belongs to the field and is printed, so the field keeps its width.
ParsedTemplate parse_template(std::string_view t) {
  ParsedTemplate parsed;
  std::string* literal = &parsed.literal_before;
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
      literal = &parsed.fields.back().literal_after;
      continue;
    }
    if (c == '\\') {
      std::size_t j = i + 1;
      while (j < t.size() && t[j] == ' ') ++j;
      if (j < t.size() && t[j] == '\\') {
        UsingField field;
        field.text_width = j - i + 1;
        parsed.fields.push_back(field);
        literal = &parsed.fields.back().literal_after;
        i = j + 1;
        continue;
      }
    }
    if (c == '!' || c == '&') {
      UsingField field;
      field.text_width = c == '!' ? 1 : 0;
      parsed.fields.push_back(field);
      literal = &parsed.fields.back().literal_after;
      ++i;
      continue;
    }
    if (c == '_' && i + 1 < t.size()) ++i;
    *literal += t[i];
    ++i;
  }
  return parsed;
}

// A non-negative value in fixed notation rounded to `decimals` places:
// integer digits without leading zeros (empty when none) and exactly
// `decimals` fraction digits, both views of `kept`.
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
// 18 digits from its first digit to the last kept place: the kept places are
// n's leading digits, the first dropped digit rounds half up. False (nothing
// done) for zero, the values that count as zero and the wide ones.
bool round_fixed_at_once(double x, int decimals, char (&buffer)[48], FixedDigits& fixed,
                         bool& negative) {
  std::int64_t n = 0;
  int e = 0;
  if (decimals > 18 || !sixteen_digits(x, n, e) || e < -36) return false;
  const int kept_count = e + decimals + 1;
  if (kept_count > 18) return false;
  std::int64_t rounded = 0;
  if (kept_count >= 16) {
    rounded = n * kIntegerPowersOfTen[kept_count - 16];
  } else if (kept_count >= 0) {
    const std::int64_t unit = kIntegerPowersOfTen[16 - kept_count];
    rounded = n / unit + (n % unit >= unit / 2 ? 1 : 0);
  }
  const std::int64_t scale = kIntegerPowersOfTen[decimals];
  const std::int64_t whole = rounded / scale;
  const std::int64_t fraction = rounded % scale;
  // The integer's digits (none for 0), then exactly `decimals` fraction
  // digits with their leading zeros.
  const int integer_size = whole > 0 ? digit_count(static_cast<std::uint64_t>(whole)) : 0;
  write_digits(buffer, static_cast<std::uint64_t>(whole), integer_size);
  write_digits(buffer + integer_size, static_cast<std::uint64_t>(fraction), decimals);
  fixed.integer = std::string_view(buffer, static_cast<std::size_t>(integer_size));
  fixed.fraction = std::string_view(buffer + integer_size, static_cast<std::size_t>(decimals));
  negative = std::signbit(x);
  return true;
}

// The most a numeric field can take: its positions, or the overflow form
// ("%", a number_text without its blank, a blank) where that is longer.
std::size_t number_room(const UsingField& field) {
  return std::max(static_cast<std::size_t>(field.integer_positions), kNumberTextRoom + 1) + 1 +
         static_cast<std::size_t>(field.decimal_positions);
}

// A number too wide for its field (and a NaN or an infinity, which no field
// can hold) shows as "%" and its print form, leading blank dropped.
char* write_overflow_form(char* out, double x) {
  char text[kNumberTextRoom];
  const char* const end = write_number_text(text, x);
  const char* const from = text[0] == ' ' ? text + 1 : text;
  *out++ = '%';
  out = std::copy(from, end, out);
  *out++ = ' ';
  return out;
}

// Writes a number in its field at `out` (number_room characters of room);
// returns the end.
char* write_number(char* out, const UsingField& field, double x) {
  if (!std::isfinite(x)) return write_overflow_form(out, x);
  // The digits' room, kept from number to number.
  static std::string kept;
  char buffer[48];
  bool negative = false;
  FixedDigits fixed;
  if (!round_fixed_at_once(x, field.decimal_positions, buffer, fixed, negative)) {
    DecimalDigits d = decimal_digits(x);
    // Values this small count as 0 in any field, without a sign.
    if (d.exponent < -36) d = DecimalDigits{};
    fixed = round_fixed(d, field.decimal_positions, kept);
    negative = d.negative;
  }
  const int sign_width = negative ? 1 : 0;
  const int needed = static_cast<int>(fixed.integer.size()) + sign_width;
  if (needed > field.integer_positions) return write_overflow_form(out, x);
  const bool lone_zero = fixed.integer.empty() && needed < field.integer_positions;
  const int digits = lone_zero ? 1 : static_cast<int>(fixed.integer.size());
  out = std::fill_n(out, field.integer_positions - digits - sign_width, ' ');
  if (negative) *out++ = '-';
  if (lone_zero) {
    *out++ = '0';
  } else {
    out = write_text(out, fixed.integer);
  }
  if (field.has_point) {
    *out++ = '.';
    out = write_text(out, fixed.fraction);
  }
  return out;
}

// A text field takes its width, a "&" field the whole text.
std::size_t text_room(const UsingField& field, const std::string& text) {
  return field.text_width == 0 ? text.size() : field.text_width;
}

char* write_text_field(char* out, const UsingField& field, const std::string& text) {
  if (field.text_width == 0) return write_text(out, text);
  const std::size_t kept = std::min(text.size(), field.text_width);
  out = std::copy_n(text.begin(), kept, out);
  return std::fill_n(out, field.text_width - kept, ' ');
}

// The items of format_using and format_numbers.
bool is_number(double /*item*/) { return true; }
bool is_number(const UsingItem& item) { return std::holds_alternative<double>(item); }
std::size_t item_room(const UsingField& field, double /*item*/) { return number_room(field); }
std::size_t item_room(const UsingField& field, const UsingItem& item) {
  return field.numeric ? number_room(field) : text_room(field, std::get<std::string>(item));
}
char* write_item(char* out, const UsingField& field, double x) {
  return write_number(out, field, x);
}
char* write_item(char* out, const UsingField& field, const UsingItem& item) {
  return field.numeric ? write_number(out, field, std::get<double>(item))
                       : write_text_field(out, field, std::get<std::string>(item));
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

// Each item takes the next field; when the fields are used up the template
// starts again from its beginning, its leading literal text included.
// The line is sized once for the most its items can take and written in
// place, then cut to what was written.
template <typename Item>
void format_into(std::string& line, std::string_view using_template, std::span<const Item> items) {
  const ParsedTemplate& parsed = prepared(using_template);
  if (items.empty()) {
    line = parsed.literal_before;
    return;
  }
  if (parsed.fields.empty()) error_stop(err::kIllegalFunctionCall);
  std::size_t room = parsed.literal_before.size();
  std::size_t next = 0;
  for (const Item& item : items) {
    if (next == parsed.fields.size()) {
      next = 0;
      room += parsed.literal_before.size();
    }
    const UsingField& field = parsed.fields[next++];
    if (field.numeric != is_number(item)) error_stop(err::kTypeMismatch);
    room += item_room(field, item) + field.literal_after.size();
  }
  line.resize(room);
  char* out = write_text(line.data(), parsed.literal_before);
  next = 0;
  for (const Item& item : items) {
    if (next == parsed.fields.size()) {
      next = 0;
      out = write_text(out, parsed.literal_before);
    }
    const UsingField& field = parsed.fields[next++];
    out = write_item(out, field, item);
    out = write_text(out, field.literal_after);
  }
  line.resize(static_cast<std::size_t>(out - line.data()));
}

}  // namespace

std::string format_using(std::string_view using_template, std::span<const UsingItem> items) {
  std::string line;
  format_into(line, using_template, items);
  return line;
}

void format_numbers(std::string& line, std::string_view using_template,
                    std::span<const double> numbers) {
  format_into(line, using_template, numbers);
}

}  // namespace survey
