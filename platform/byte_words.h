// Eight bytes of text looked at as one word, to pass over runs of ordinary
// characters (a listing line, a line of a field file) a word at a time and
// look byte by byte only where a word holds one of interest.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace survey {

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101;
inline constexpr std::uint64_t kByteTops = 0x8080808080808080;

// The eight bytes at `p` as one word, the first byte in the lowest eight
// bits whatever the machine's byte order, so that the first of the marked
// bytes below is the lowest.
inline std::uint64_t byte_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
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

// Each byte of the word below `n` (at most 128) marked by its top bit, and
// no other: the low seven bits of a byte plus 128 - n reach the top bit
// exactly when they are n or more, and never carry into the next byte; a
// byte with the top bit of its own is not below n either.
constexpr std::uint64_t bytes_below(std::uint64_t word, unsigned n) {
  return ~(((word & ~kByteTops) + kByteOnes * (128 - n)) | word) & kByteTops;
}

// Each byte of the word equal to `c` marked by its top bit, and no other:
// those bytes are the ones that the exclusive or with c makes zero.
constexpr std::uint64_t bytes_equal(std::uint64_t word, char c) {
  return bytes_below(word ^ (kByteOnes * static_cast<unsigned char>(c)), 1);
}

// The place (0 to 7) of the first marked byte of a byte_word; `marks` is
// not zero. `marks & (marks - 1)` then drops that byte's mark.
constexpr int first_marked(std::uint64_t marks) { return std::countr_zero(marks) / 8; }

// Copies `count` bytes, from Size to twice Size, as two word copies of
// Size bytes that begin and end them, overlapping in the middle: the texts
// of a line are a few characters long, and a library call for each would
// cost more than the copy itself.
template <std::size_t Size>
void copy_both_ends(char* out, const char* from, std::size_t count) {
  char head[Size];
  char tail[Size];
  std::memcpy(head, from, Size);
  std::memcpy(tail, from + count - Size, Size);
  std::memcpy(out, head, Size);
  std::memcpy(out + count - Size, tail, Size);
}

}  // namespace survey
