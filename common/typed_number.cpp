#include "common/typed_number.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/number_text.h"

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

// The bytes of an eight-byte word that are `c`, each as its top bit. Exact
// for every byte: the low seven bits of a byte are added to 0x7F apart from
// its top bit, so nothing carries into the next byte.
std::uint64_t bytes_equal(std::uint64_t word, char c) {
  constexpr std::uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t x = word ^ (0x0101010101010101 * static_cast<unsigned char>(c));
  return ~(((x & kLowSeven) + kLowSeven) | x | kLowSeven);
}

// The digits of the word, each as its top bit: a byte below 0x80 reaches
// 0x80 when 0x50 is added exactly when it is '0' (0x30) or more, and when
// 0x46 is added when it is past '9'; its low seven bits alone are added, so
// nothing carries, and a byte of 0x80 or more is no digit.
std::uint64_t digit_bytes(std::uint64_t word) {
  constexpr std::uint64_t kTops = 0x8080808080808080;
  const std::uint64_t low = word & ~kTops;
  return (low + 0x5050505050505050) & ~(low + 0x4646464646464646) & ~word & kTops;
}

// The usual value of a raw file, digits with at most one point and a blank
// after them within its first sixteen characters, told from two words with
// no branch on where the blank is (its place varies from value to value,
// which a processor cannot foresee); false when it is anything else, which
// the full look then settles.
bool plain_number_before_blank(std::string_view t) {
  if (t.size() < 16) return false;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, t.data(), sizeof low);
  std::memcpy(&high, t.data() + 8, sizeof high);
  if constexpr (std::endian::native == std::endian::big) {
    low = __builtin_bswap64(low);
    high = __builtin_bswap64(high);
  }
  // Each mark as one bit of sixteen, character k as bit k: the top bits of
  // the bytes gathered by one product whose terms are distinct bits.
  const auto bits = [](std::uint64_t tops) {
    return static_cast<unsigned>(((tops >> 7) * 0x0102040810204080) >> 56);
  };
  const unsigned digits = bits(digit_bytes(low)) | bits(digit_bytes(high)) << 8;
  const unsigned points = bits(bytes_equal(low, '.')) | bits(bytes_equal(high, '.')) << 8;
  const unsigned blanks = bits(bytes_equal(low, ' ')) | bits(bytes_equal(high, ' ')) << 8;
  const unsigned other = ~(digits | points) & 0xFFFF;
  const unsigned first_other = other & (~other + 1);
  const unsigned before = first_other - 1;
  const unsigned points_before = points & before;
  return (first_other & blanks) != 0 && (digits & before) != 0 &&
         (points_before & (points_before - 1)) == 0;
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
