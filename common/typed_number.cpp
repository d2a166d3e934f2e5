#include "common/typed_number.h"

#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "common/plain_decimal.h"

namespace survey {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// (A plain loop: the texts are a few characters.)
std::string_view without_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The length of the number that `t` starts with, by its characters alone:
// the longest run of an optional sign, digits with at most one point, and an
// optional exponent; 0 when there is none (no digit, or an exponent letter
// without digits). `exponent` says whether it has one. Only a number with an
// exponent can be too large for a double: a typed answer or a raw record
// holds at most 255 characters, and 309 digits are the least that pass the
// largest double.
std::size_t number_syntax_length(std::string_view t, bool& exponent) {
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
  if (digits == 0) return 0;
  exponent = i < n && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd');
  if (exponent) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < n && is_digit(t[i])) ++i;
    if (i == exponent_start) return 0;
  }
  return i;
}

// Whether the text ending where `t` ends or at `t`'s first blank is wholly
// a number, when `t` starts with it.
bool number_up_to(std::string_view t, bool at_a_blank) {
  bool exponent = false;
  const std::size_t length = number_syntax_length(t, exponent);
  if (length == 0) return false;
  if (length < t.size() && !(at_a_blank && t[length] == ' ')) return false;
  return !exponent || std::isfinite(number_value(t.substr(0, length)));
}

// The usual value of a raw file, a sign, digits with at most one point and
// a blank or the end of the text after them, told as number_value reads it
// at once; false when it is anything else, which the full look then
// settles.
bool plain_number_before_blank(std::string_view t) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  PlainDecimal plain;
  return plain_decimal(t, plain) && (plain.length == t.size() || t[plain.length] == ' ');
}

}  // namespace

bool is_number_text(std::string_view text) { return number_up_to(without_blanks(text), false); }

bool is_number_up_to_blank(std::string_view text) {
  return plain_number_before_blank(text) || number_up_to(text, true);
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
