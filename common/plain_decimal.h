// The usual number of a raw file and of a typed answer: a few digits with
// at most one point ("1.500", "329.34267", "12"), no exponent. Reading it a
// character at a time costs a compare and a branch for each; here the
// digits before the point and those after it are each told from one
// eight-byte word, and each word's digits become a number by three
// multiplications. A text of another shape is left to the full reading.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace survey {

// Up to eight characters from `p` (fewer when `n` is less) as a word, the
// first character in its lowest byte, zero bytes past the text: no byte
// past it is read.
[[gnu::always_inline]] inline std::uint64_t characters_word(const char* p, std::size_t n) {
  std::uint64_t word = 0;
  if (n >= 8) {
    std::memcpy(&word, p, 8);
  } else if (n >= 4) {
    // Two four-byte reads that overlap by 8 - n characters, which are the
    // same in both.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    if constexpr (std::endian::native == std::endian::big) {
      first = __builtin_bswap32(first);
      last = __builtin_bswap32(last);
    }
    return first | static_cast<std::uint64_t>(last) << (8 * (n - 4));
  } else {
    for (std::size_t i = 0; i < n; ++i)
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return word;
  }
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The bytes of the word that are not digits, each as its top bit: a byte
// below 0x80 reaches 0x80 when 0x50 is added exactly when it is '0' (0x30)
// or more, and when 0x46 is added when it is past '9'; its low seven bits
// alone are added, so nothing carries, and a byte of 0x80 or more is no
// digit.
inline std::uint64_t non_digit_bytes(std::uint64_t word) {
  constexpr std::uint64_t kTops = 0x8080808080808080;
  const std::uint64_t low = word & ~kTops;
  return ~((low + 0x5050505050505050) & ~(low + 0x4646464646464646) & ~word) & kTops;
}

// The number that the first `count` (1 to 8) characters of `word`, all
// digits, write. The digits are moved to the top of the word, zeros below
// them, and read as eight: pairs, then fours, then the whole.
inline std::uint32_t digits_value(std::uint64_t word, int count) {
  std::uint64_t v = (word << (64 - 8 * count)) & 0x0F0F0F0F0F0F0F0F;
  v = v * 10 + (v >> 8);  // each pair of digits in the first byte of the pair
  constexpr std::uint64_t kLowPairs = 0x000000FF000000FF;
  constexpr std::uint64_t kTimes100And1000000 = 100 + (1000000ULL << 32);
  constexpr std::uint64_t kTimes1And10000 = 1 + (10000ULL << 32);
  return static_cast<std::uint32_t>(
      ((v & kLowPairs) * kTimes100And1000000 + ((v >> 16) & kLowPairs) * kTimes1And10000) >> 32);
}

// 10^k for k in 0 .. 7, as integers and as doubles (exact).
inline constexpr std::uint64_t kWholePowers[] = {1,     10,     100,     1000,
                                                 10000, 100000, 1000000, 10000000};
inline constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

// A text's start read as digits, at most one point and digits: up to seven
// digits before the point and seven after it, at least one in all.
struct PlainDecimal {
  std::uint64_t digits = 0;  // all its digits, those after the point too, as an integer
  int fraction_digits = 0;
  std::size_t length = 0;  // characters read, the point included
};

// Whether `t` starts with a plain decimal (its end is where a character
// other than a digit stands, or the text ends, at most seven digits from a
// start or the point), and if so what it is. The character that ends it,
// t[length], can still be an exponent letter or a second point: the
// caller settles what may follow. Without `kDigits` only its shape is
// told (length and fraction_digits), not its digits: enough to know that a
// value is a number. (Always inline: a raw file's reader asks it of every
// number, twice, and the call costs as much as the look.)
template <bool kDigits = true>
[[gnu::always_inline]] inline bool plain_decimal(std::string_view t, PlainDecimal& d) {
  const std::uint64_t integer_word = characters_word(t.data(), t.size());
  const std::uint64_t integer_end = non_digit_bytes(integer_word);
  if (integer_end == 0) return false;  // eight integer digits or more
  const int integer_digits = std::countr_zero(integer_end) / 8;
  d.length = static_cast<std::size_t>(integer_digits);
  d.fraction_digits = 0;
  std::uint64_t fraction_word = 0;
  if (d.length < t.size() && t[d.length] == '.') {
    const char* const rest = t.data() + d.length + 1;
    const std::size_t rest_size = t.size() - d.length - 1;
    fraction_word = characters_word(rest, rest_size);
    const std::uint64_t fraction_end = non_digit_bytes(fraction_word);
    if (fraction_end == 0) return false;
    d.fraction_digits = std::countr_zero(fraction_end) / 8;
    d.length += 1 + static_cast<std::size_t>(d.fraction_digits);
  }
  const int all_digits = integer_digits + d.fraction_digits;
  if (all_digits == 0) return false;
  if (kDigits) {
    // Of more than eight digits at least two lie either side of the point.
    if (all_digits <= 8) {
      // The digits either side of the point side by side in one word, read
      // at once.
      const std::uint64_t integer_bytes =
          integer_word & ((std::uint64_t{1} << (8 * integer_digits)) - 1);
      d.digits = digits_value(integer_bytes | fraction_word << (8 * integer_digits), all_digits);
    } else {
      d.digits = std::uint64_t{digits_value(integer_word, integer_digits)} *
                     kWholePowers[d.fraction_digits] +
                 digits_value(fraction_word, d.fraction_digits);
    }
  }
  return true;
}

// "E" or "D", either case: an exponent follows.
inline bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// The double of a plain decimal, negated when `negative`, as number_value
// reads it: at most 14 digits are an integer a double holds exactly, and
// 10^0 to 10^7 are exact doubles, so the one division gives the nearest
// double, as the full reading does.
inline double plain_decimal_value(const PlainDecimal& d, bool negative) {
  // As a signed integer, which one instruction makes a double.
  const double value =
      static_cast<double>(static_cast<std::int64_t>(d.digits)) / kPowers[d.fraction_digits];
  // Only zeros are 0, never a negative zero.
  return negative && d.digits != 0 ? -value : value;
}

// The value of a plain decimal with an optional sign that starts `t`, as
// number_value reads it: false when `t` does not start with one or it goes
// on into an exponent, which the full reading then reads. (Inline: a raw
// file's reader reads its numbers here.)
inline bool plain_number_value(std::string_view t, double& value) {
  const bool signed_number = !t.empty() && (t[0] == '+' || t[0] == '-');
  const std::string_view unsigned_part = t.substr(signed_number ? 1 : 0);
  PlainDecimal d;
  if (!plain_decimal(unsigned_part, d)) return false;
  if (d.length < unsigned_part.size() && is_exponent_letter(unsigned_part[d.length])) return false;
  value = plain_decimal_value(d, signed_number && t[0] == '-');
  return true;
}

}  // namespace survey
