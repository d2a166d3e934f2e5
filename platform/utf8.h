// The one UTF-8 decoder of the suite, for key bytes and host file names
// alike: well-formed UTF-8 only. A sequence is invalid when it is an
// overlong form (a code point written in more bytes than it needs, such as
// C0 AF or E0 80 AF for "/"), a surrogate (U+D800 to U+DFFF), above
// U+10FFFF, cut short, or has a byte that is no continuation byte where one
// must stand. So no byte sequence but the ASCII byte itself decodes to a
// path separator or a NUL.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace survey {

// A sequence being decoded, fed one byte at a time (a terminal delivers
// them so).
class Utf8Sequence {
 public:
  // Begins with the lead byte; started() is false when the byte leads no
  // multi-byte sequence (ASCII, a continuation byte, C0, C1, F5 to FF).
  explicit Utf8Sequence(std::uint8_t lead);
  bool started() const { return remaining_ > 0 || complete_; }
  // Takes the next byte: false when it cannot stand there (the sequence is
  // then invalid and the byte is not part of it).
  bool add(std::uint8_t byte);
  bool complete() const { return complete_; }
  char32_t code_point() const { return code_point_; }

 private:
  int remaining_ = 0;
  bool complete_ = false;
  char32_t code_point_ = 0;
  std::uint8_t low_ = 0x80;   // bounds of the next byte
  std::uint8_t high_ = 0xBF;
};

// The code point of the multi-byte sequence starting at text[at], and its
// length in `length`; nothing when the bytes there are no valid sequence
// (ASCII bytes included: they are their own code).
std::optional<char32_t> decode_utf8_sequence(std::string_view text, std::size_t at,
                                             std::size_t& length);

}  // namespace survey
