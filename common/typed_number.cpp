#include "common/typed_number.h"

#include <algorithm>
#include <cmath>

#include "common/number_text.h"

namespace survey {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view without_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Whether `t` is a number by its characters alone; `exponent` says whether
// it has one. Only a number with an exponent can be too large for a double:
// a typed answer or a raw record holds at most 255 characters, and 309
// digits are the least that pass the largest double.
bool number_syntax(std::string_view t, bool& exponent) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < n; ++i) {
    if (is_digit(t[i])) {
      ++digits;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  exponent = i < n && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd');
  if (exponent) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < n && is_digit(t[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == n;
}

}  // namespace

bool is_number_text(std::string_view text) {
  const std::string_view t = without_blanks(text);
  bool exponent = false;
  if (!number_syntax(t, exponent)) return false;
  return !exponent || std::isfinite(number_value(t));
}

std::string not_a_number_words(std::string_view text, std::string_view example) {
  const std::string shown(without_blanks(text));
  const std::string start = shown + " is not a number: ";
  // A decimal comma, as many keyboards and offices write it.
  if (std::count(shown.begin(), shown.end(), ',') == 1) {
    std::string with_point = shown;
    std::replace(with_point.begin(), with_point.end(), ',', '.');
    if (is_number_text(with_point)) return start + "type it with a point, as " + with_point;
  }
  // The letter O typed for the digit zero.
  if (shown.find_first_of("Oo") != std::string::npos) {
    std::string with_zero = shown;
    std::replace(with_zero.begin(), with_zero.end(), 'O', '0');
    std::replace(with_zero.begin(), with_zero.end(), 'o', '0');
    if (is_number_text(with_zero))
      return start + "type the digit 0, not the letter O, as " + with_zero;
  }
  return start + "type digits with at most one point, as " + std::string(example);
}

}  // namespace survey
