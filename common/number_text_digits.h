// The digit writer under the print form: eight decimal digits formed at
// once in a 64-bit word. In a header of its own so that its test can take
// every input.
#pragma once

#include <cstdint>

namespace survey {

// The 8 digits of an n below 10^8 as the 8 characters of a 64-bit word in
// memory order (first digit in the lowest byte), all digits at once: n is
// split into two groups of 4 in the word's 32-bit halves, each group into
// two pairs in 16-bit lanes, each pair into its two digits in bytes. The
// divisions are done as multiplications that are exact in these ranges
// (x * 10486 >> 20 is x / 100 for x below 10^4, x * 103 >> 10 is x / 10 for
// x below 100; the test takes every n below 10^8), and no lane carries into
// the next.
inline std::uint64_t eight_digit_characters(std::uint32_t n) {
  const std::uint64_t groups = n / 10000 | static_cast<std::uint64_t>(n % 10000) << 32;
  const std::uint64_t high_pairs = (groups * 10486 >> 20) & 0x0000007F0000007F;
  const std::uint64_t pairs = (groups - 100 * high_pairs) << 16 | high_pairs;
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000F;
  return (tens | (pairs - 10 * tens) << 8) | 0x3030303030303030;
}

}  // namespace survey
