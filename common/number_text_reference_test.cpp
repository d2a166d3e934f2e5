// The print form, number reading and number fields held against a plain
// computation of each from its definition, on the values where the fast
// paths meet their edges: every power of ten and its neighbours in both
// signs, the halves of the 16-digit rounding and of the fields' last places,
// and random doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "common/number_text_digits.h"

namespace survey {
namespace {

// The unoptimised sanitizer build takes a quarter of the values, so that it
// too ends in seconds; the optimised build takes them all.
#ifdef __OPTIMIZE__
constexpr int kShare = 1;
#else
constexpr int kShare = 4;
#endif

// ---- The plain computation ----

// The exponent of |x|'s first digit, exact. Away from the powers of ten
// it is the floor of the logarithm (log10l is good to a few units of 10^-19,
// far inside the margin asked). Near them glibc prints the exact binary
// value correctly rounded: at 31 digits the rounding can only move the first
// digit by carrying a run of nines into "1.000...", and then the value is
// printed with all its digits (a double has fewer than 800).
int first_digit_exponent(double x) {
  const long double logarithm = std::log10(std::fabs(static_cast<long double>(x)));
  const long double below = std::floor(logarithm);
  if (logarithm - below > 1e-9L && logarithm - below < 1 - 1e-9L) return static_cast<int>(below);
  char text[900];
  std::snprintf(text, sizeof text, "%.30Le", static_cast<long double>(std::fabs(x)));
  if (std::strncmp(text, "1.000000000000000000000000000000e", 33) == 0)
    std::snprintf(text, sizeof text, "%.800Le", static_cast<long double>(std::fabs(x)));
  return std::atoi(std::strchr(text, 'e') + 1);
}

// 10^k as a long double: exact up to 10^27 (5^27 fits the 64-bit
// significand), formed by multiplying; beyond that powl.
long double power_of_ten(int k) {
  if (k > 27) return std::pow(10.0L, static_cast<long double>(k));
  long double power = 1;
  for (int i = 0; i < k; ++i) power *= 10;
  return power;
}

// |x| * 10^k in extended precision, as the print form defines its digits:
// one product or quotient.
long double scaled(double x, int k) {
  const long double magnitude = std::fabs(static_cast<long double>(x));
  return k >= 0 ? magnitude * power_of_ten(k) : magnitude / power_of_ten(-k);
}

// The significant digits of a finite non-zero normal |x| (no trailing
// zeros) and the exponent of the first one.
struct Shape {
  std::string digits;
  int exponent = 0;
};

Shape reference_shape(double x) {
  Shape shape;
  const double magnitude = std::fabs(x);
  if (magnitude < 1e16 && std::trunc(magnitude) == magnitude) {
    shape.digits = std::to_string(static_cast<std::uint64_t>(magnitude));
    shape.exponent = static_cast<int>(shape.digits.size()) - 1;
  } else {
    // 16 significant digits: the integer nearest (ties to even) to
    // |x| * 10^(15 - e); one that rounds up to 10^16 is the next power.
    shape.exponent = first_digit_exponent(x);
    long long n = std::llrint(scaled(x, 15 - shape.exponent));
    if (n == 10000000000000000) {
      n = 1000000000000000;
      ++shape.exponent;
    }
    shape.digits = std::to_string(n);
  }
  while (shape.digits.back() == '0') shape.digits.pop_back();
  return shape;
}

bool counts_as_zero(double x) { return std::fabs(x) < std::numeric_limits<double>::min(); }

// The print form without its blank, from x's shape.
std::string reference_text(double x, const Shape& s) {
  if (std::isnan(x)) return " NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : " INF";
  if (counts_as_zero(x)) return " 0";
  std::string text(1, std::signbit(x) ? '-' : ' ');
  if (s.exponent >= -1 && s.exponent <= 15) {
    const auto before_point = static_cast<std::size_t>(s.exponent + 1);
    std::string digits = s.digits;
    if (digits.size() < before_point) digits.append(before_point - digits.size(), '0');
    text += digits.substr(0, before_point);
    if (digits.size() > before_point) text += "." + digits.substr(before_point);
    return text;
  }
  text += s.digits.substr(0, 1);
  if (s.digits.size() > 1) text += "." + s.digits.substr(1);
  const std::string power = std::to_string(std::abs(s.exponent));
  return text + "E" + (s.exponent < 0 ? "-" : "+") + std::string(3 - power.size(), '0') + power;
}

// A number in a field of `integers` "#" before the point and `decimals`
// after it (a point printed when `point`).
struct Field {
  const char* text;
  int integers;
  int decimals;
  bool point;
};

std::string reference_field(double x, const Shape& s, const Field& field) {
  const auto overflow = [&x, &s] {
    std::string text = reference_text(x, s);
    if (text[0] == ' ') text.erase(0, 1);
    return "%" + text + " ";
  };
  if (!std::isfinite(x)) return overflow();
  // Fixed notation of the print form's digits: integer digits and fraction
  // digits as decimal texts.
  std::string integer;
  std::string fraction;
  bool negative = false;
  if (!counts_as_zero(x)) {
    if (s.exponent >= -36) {
      negative = std::signbit(x);
      if (s.exponent >= 0) {
        std::string digits = s.digits;
        const auto before_point = static_cast<std::size_t>(s.exponent + 1);
        if (digits.size() < before_point) digits.append(before_point - digits.size(), '0');
        integer = digits.substr(0, before_point);
        fraction = digits.substr(before_point);
      } else {
        fraction = std::string(static_cast<std::size_t>(-s.exponent - 1), '0') + s.digits;
      }
    }
  }
  // Half up on the decimal digits: a first dropped digit of 5 or more adds
  // one to the kept ones.
  const auto kept = static_cast<std::size_t>(field.decimals);
  bool round_up = false;
  if (fraction.size() > kept) {
    round_up = fraction[kept] >= '5';
    fraction.resize(kept);
  }
  fraction.append(kept - fraction.size(), '0');
  std::string all = integer + fraction;
  if (round_up) {
    std::size_t i = all.size();
    while (i > 0 && all[i - 1] == '9') all[--i] = '0';
    if (i == 0) {
      all.insert(all.begin(), '1');
    } else {
      ++all[i - 1];
    }
  }
  integer = all.substr(0, all.size() - kept);
  fraction = all.substr(all.size() - kept);
  integer.erase(0, integer.find_first_not_of('0') == std::string::npos
                       ? integer.size()
                       : integer.find_first_not_of('0'));
  const std::string sign = negative ? "-" : "";
  const int needed = static_cast<int>(integer.size() + sign.size());
  if (needed > field.integers) return overflow();
  if (integer.empty() && needed < field.integers) integer = "0";
  std::string text = sign + integer;
  text.insert(0, static_cast<std::size_t>(field.integers) - text.size(), ' ');
  if (field.point) text += "." + fraction;
  return text;
}

// ---- The values ----

// `count` doubles either side of x and x itself.
void add_neighbourhood(std::vector<double>& values, double x, int count) {
  double below = x;
  double above = x;
  values.push_back(x);
  for (int i = 0; i < count; ++i) {
    below = std::nextafter(below, 0.0);
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
    values.push_back(below);
    values.push_back(above);
  }
}

double decimal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Every power of ten of the double range with its neighbours.
std::vector<double> around_powers_of_ten() {
  std::vector<double> values;
  for (int k = -308; k <= 308; ++k)
    add_neighbourhood(values, decimal("1e" + std::to_string(k)), 40 / kShare);
  return values;
}

// The halves of the 16-digit rounding (a 16-digit integer and a half, at
// every exponent) and of fields' last places (k + 1/2 units of 10^-d, most
// of them where the carry runs through every digit).
std::vector<double> around_halves() {
  std::vector<double> values;
  std::mt19937_64 random(29);
  std::uniform_int_distribution<std::int64_t> sixteen(1000000000000000, 9999999999999999);
  for (int e = -307; e <= 307; e += kShare) {
    for (const std::int64_t n : {sixteen(random), sixteen(random), std::int64_t{9999999999999999}})
      add_neighbourhood(values, decimal(std::to_string(n) + "5e" + std::to_string(e - 16)), 8);
  }
  std::uniform_int_distribution<std::int64_t> units(0, 99999999);
  for (int d = 0; d <= 12; ++d) {
    for (int nines = 1; nines <= 15; ++nines) {
      const std::string all_nines(static_cast<std::size_t>(nines), '9');
      add_neighbourhood(values, decimal(all_nines + "5e-" + std::to_string(d + 1)), 8);
    }
    for (int i = 0; i < 40; ++i)
      add_neighbourhood(values,
                        decimal(std::to_string(units(random)) + "5e-" + std::to_string(d + 1)), 8);
  }
  return values;
}

// Random doubles: uniform bit patterns (every exponent, NaNs, infinities,
// subnormals), or survey magnitudes, log-uniform from 10^-6 to 10^9.
std::vector<double> random_bit_patterns(std::size_t count) {
  std::vector<double> values(count);
  std::mt19937_64 random(2029);
  for (double& x : values) {
    const std::uint64_t bits = random();
    std::memcpy(&x, &bits, sizeof x);
  }
  return values;
}

std::vector<double> random_survey_magnitudes(std::size_t count) {
  std::vector<double> values(count);
  std::mt19937_64 random(1029);
  std::uniform_real_distribution<double> power(-6.0, 9.0);
  for (double& x : values) x = std::pow(10.0, power(random)) * (random() % 2 == 0 ? 1 : -1);
  return values;
}

constexpr Field kFields[] = {
    {"#####", 5, 0, false},
    {"####.####", 4, 4, true},
    {"###.#", 3, 1, true},
    {"#######.###", 7, 3, true},
    {"##.###", 2, 3, true},
    {"#", 1, 0, false},
    {".###", 0, 3, true},
    {"##.", 2, 0, true},
    {"#.##########", 1, 10, true},
    {"########.########", 8, 8, true},
    {"######.##########", 6, 10, true},
    {"##.###################", 2, 19, true},
    {"####################", 20, 0, false},
};

// Texts number_value reads: the print form and the value to p significant
// digits (1 to 17; up to 15 the one-operation path, beyond it the full
// conversion), in exponent form and, where short, in fixed form.
std::vector<std::string> texts_of(double x, int p) {
  char text[64];
  std::vector<std::string> texts{number_text(x)};
  std::snprintf(text, sizeof text, "%.*e", p - 1, x);
  texts.emplace_back(text);
  if (std::fabs(x) > 1e-25 && std::fabs(x) < 1e25) {
    std::snprintf(text, sizeof text, "%.*f", p, x);
    texts.emplace_back(text);
  }
  return texts;
}

// Holds every path against the plain computation for each value; gives up
// after a few failures of one kind.
void check_values(const std::vector<double>& values, bool every_field) {
  int failures = 0;
  int which = 0;
  for (const double x : values) {
    if (failures > 20) FAIL() << "too many differences";
    const Shape shape = std::isfinite(x) && !counts_as_zero(x) ? reference_shape(x) : Shape{};
    const std::string expected = reference_text(x, shape);
    if (number_text(x) != expected) {
      ++failures;
      ADD_FAILURE() << "number_text of " << std::hexfloat << x << std::defaultfloat << " is \""
                    << number_text(x) << "\", by definition \"" << expected << "\"";
    }
    if (std::isfinite(x) && !counts_as_zero(x)) {
      for (const std::string& text : texts_of(x, 1 + which++ % 17)) {
        const double read = number_value(text);
        // (A zero read has no sign.)
        const double exact = std::strtod(text.c_str(), nullptr) + 0.0;
        if (std::memcmp(&read, &exact, sizeof read) != 0) {
          ++failures;
          ADD_FAILURE() << "number_value of \"" << text << "\" is " << std::hexfloat << read
                        << std::hexfloat << ", the nearest double " << exact;
        }
      }
    }
    for (std::size_t f = every_field ? 0 : which % std::size(kFields); f < std::size(kFields);
         f += every_field ? 1 : std::size(kFields)) {
      const Field& field = kFields[f];
      const std::string want = reference_field(x, shape, field);
      const std::string got = format_using(field.text, {x});
      if (got != want) {
        ++failures;
        ADD_FAILURE() << "\"" << field.text << "\" with " << std::hexfloat << x << std::defaultfloat
                      << " (" << expected << ") is \"" << got << "\", by definition \"" << want
                      << "\"";
      }
      std::string line;
      const double numbers[] = {x};
      format_numbers(line, field.text, numbers);
      if (line != got) {
        ++failures;
        ADD_FAILURE() << "format_numbers \"" << field.text << "\" with " << expected << " is \""
                      << line << "\", format_using \"" << got << "\"";
      }
      // Two items take the field twice, in the general writer rather than
      // the one for a line of one item per field.
      const std::string twice = format_using(field.text, {x, x});
      if (twice != got + got) {
        ++failures;
        ADD_FAILURE() << "\"" << field.text << "\" with " << expected << " twice is \"" << twice
                      << "\", once \"" << got << "\"";
      }
    }
  }
}

TEST(NumberTextByDefinition, AroundEveryPowerOfTen) {
  std::vector<double> values = around_powers_of_ten();
  const std::size_t positive = values.size();
  for (std::size_t i = 0; i < positive; ++i) values.push_back(-values[i]);
  check_values(values, true);
}

TEST(NumberTextByDefinition, AroundTheHalvesOfTheRounding) {
  std::vector<double> values = around_halves();
  const std::size_t positive = values.size();
  for (std::size_t i = 0; i < positive; ++i) values.push_back(-values[i]);
  check_values(values, true);
}

TEST(NumberTextByDefinition, RandomBitPatterns) {
  check_values(random_bit_patterns(500000 / kShare), false);
}

TEST(NumberTextByDefinition, RandomSurveyMagnitudes) {
  check_values(random_survey_magnitudes(1500000 / kShare), false);
}

// Plain decimals as raw files and answers hold them, read at once up to
// seven digits either side of the point and in full beyond: every count of
// digits before and after the point up to nine, with a sign or none, and
// what may follow (the end of the text, the next item, an exponent, a
// second point, other characters). Each text lies in a buffer of its own
// size, so that a read past its end shows under the sanitizers.
TEST(NumberTextByDefinition, PlainDecimalsAtEveryPlaceOfThePoint) {
  std::mt19937_64 random(7);
  const std::string after[] = {"",   " ", " 8=88.58111 9=336.645 ", "E2", "e-3", "D3", ".5",
                               ",5", "O"};
  int failures = 0;
  for (int integers = 0; integers <= 9; ++integers) {
    for (int decimals = -1; decimals <= 9; ++decimals) {  // -1: no point
      for (const char digit_kind : {'r', '0', '9'}) {
        const auto digits = [&](int count) {
          std::string text;
          for (int i = 0; i < count; ++i)
            text += digit_kind == 'r' ? static_cast<char>('0' + random() % 10) : digit_kind;
          return text;
        };
        const std::string number =
            digits(integers) + (decimals >= 0 ? "." + digits(decimals) : std::string());
        for (const char* sign : {"", "-", "+"}) {
          for (const std::string& rest : after) {
            const std::string text = sign + number + rest;
            std::string plain_text = text;  // strtod knows no "D" exponent
            std::replace(plain_text.begin(), plain_text.end(), 'D', 'E');
            const std::unique_ptr<char[]> buffer(new char[text.size()]);
            std::memcpy(buffer.get(), text.data(), text.size());
            const double read = number_value(std::string_view(buffer.get(), text.size()));
            const double exact = std::strtod(plain_text.c_str(), nullptr) + 0.0;
            if (std::memcmp(&read, &exact, sizeof read) != 0 && failures++ < 20)
              ADD_FAILURE() << "number_value of \"" << text << "\" is " << std::hexfloat << read
                            << std::hexfloat << ", the nearest double " << exact;
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// The digit word against plain division, for every input it can take.
TEST(NumberTextByDefinition, EightDigitWordForEveryNumberBelowTenToTheEighth) {
  std::uint64_t mismatches = 0;
  std::uint32_t first = 0;
  for (std::uint32_t n = 0; n < 100000000; ++n) {
    std::uint64_t plain = 0;
    std::uint32_t rest = n;
    for (int place = 7; place >= 0; --place, rest /= 10)
      plain |= static_cast<std::uint64_t>('0' + rest % 10) << (8 * place);
    if (eight_digit_characters(n) != plain && mismatches++ == 0) first = n;
  }
  EXPECT_EQ(mismatches, 0U) << "first at " << first;
}

}  // namespace
}  // namespace survey
