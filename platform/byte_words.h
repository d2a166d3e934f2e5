// Eight bytes of text looked at as one word, to pass over runs of ordinary
// characters (a listing line, a line of a field file) a word at a time and
// look byte by byte only where a word holds one of interest.
#pragma once

#include <cstdint>
#include <cstring>

namespace survey {

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101;
inline constexpr std::uint64_t kByteTops = 0x8080808080808080;

// The eight bytes at `p` as one word.
inline std::uint64_t byte_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether the word holds a byte below `n` (at most 128): a byte below n is
// the lowest to borrow when n is taken from every byte, and its result then
// has the top bit set that the byte itself has clear. (A byte above a true
// one can be flagged by its borrow; only a yes or no is given.)
constexpr bool has_byte_below(std::uint64_t word, unsigned n) {
  return ((word - kByteOnes * n) & ~word & kByteTops) != 0;
}

// Whether the word holds a byte of `n` (at most 128) or more: a byte of 128
// or more has its top bit set, and one below 128 gets it when 128 - n is
// added, exactly when it is n or more, with no carry into the next byte.
constexpr bool has_byte_from(std::uint64_t word, unsigned n) {
  return (((word + kByteOnes * (128 - n)) | word) & kByteTops) != 0;
}

}  // namespace survey
