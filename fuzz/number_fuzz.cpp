// Fuzz target: the number <-> text convention.
// - number_value of any text is a number (never NaN), and a character that
//   cannot continue a number, put after the text, changes nothing;
// - number_text of any double (the first 8 bytes of the input) is its sign
//   position and at most 22 more characters, " NAN" / " INF" / "-INF" for the
//   values that are not numbers, and print_form is it plus one blank;
// - read back with number_value it is within one unit of its 16th digit, and
//   a value of at most 15 significant digits comes back as the same double
//   (but for a power of two, whose lower neighbour lies closer; and the
//   largest doubles, whose 16 digits round up past the largest double).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/number_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using survey::fuzzing::require;

void check_text_reading(std::string_view text) {
  const double value = survey::number_value(text);
  require(!std::isnan(value), "number_value gave NaN");
  const double extended = survey::number_value(std::string(text) + "X");
  require(value == extended, "a character that cannot continue a number changed number_value");
}

void check_printing(double x) {
  const std::string text = survey::number_text(x);
  require(survey::print_form(x) == text + " ", "print_form is not number_text plus a blank");
  if (std::isnan(x)) return require(text == " NAN", "NaN does not print as \" NAN\"");
  if (std::isinf(x)) return require(text == (x < 0 ? "-INF" : " INF"), "infinity misprinted");
  require(!text.empty() && text.size() <= 23, "number_text longer than 23 characters");
  const bool tiny = std::fabs(x) < DBL_MIN;
  require(text[0] == (x < 0 && !tiny ? '-' : ' '), "sign position wrong");
  if (tiny) return require(text == " 0", "zero or a subnormal not printed as \" 0\"");

  // Within one unit of the 16th significant digit. The largest doubles
  // round up past the largest double at 16 digits (1.797693134862316E+308),
  // and that text reads as an infinity.
  const double back = survey::number_value(text);
  if (std::isinf(back) && std::fabs(x) > 1.797693134862315e308) return;
  // The unit is that of the printed digits: 99.99999999999999 may print as 100.
  const long double larger = std::max(std::fabs((long double)x), std::fabs((long double)back));
  const long double unit = std::pow(10.0L, std::floor(std::log10(larger)) - 15);
  require(std::fabs((long double)back - (long double)x) <= unit,
          "number_text read back is off by more than one unit of the 16th digit: " + text);

  // A value of 15 significant digits comes back exactly.
  char fifteen[40];
  std::snprintf(fifteen, sizeof fifteen, "%.14e", x);
  const double x15 = std::strtod(fifteen, nullptr);
  if (!std::isfinite(x15) || std::fabs(x15) < DBL_MIN) return;
  // A power of two has its lower neighbour at half the spacing of its upper
  // one, and 16 digits need not tell it from that neighbour:
  // -6.09082125712500E+287 (-2^956) prints as -6.090821257124999E+287, the
  // correctly rounded 16 digits, which read back as the double below.
  int exponent = 0;
  if (std::fabs(std::frexp(x15, &exponent)) == 0.5) return;
  const std::string text15 = survey::number_text(x15);
  require(survey::number_value(text15) == x15,
          std::string("15-digit value does not come back: ") + fifteen + " printed " + text15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_text_reading(input);
  check_printing(survey::fuzzing::double_at(input, 0));
  return 0;
}
