// Code page 437, the character set of every text in the suite. The glyph
// table shows a CP437 byte in a UTF-8 terminal (the control range 0x01-0x1F
// and 0x7F have their graphic glyphs: a smiley, card suits, arrows ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace survey {

// The Unicode glyph of a CP437 byte; 0x00 shows as a blank.
char32_t cp437_to_unicode(std::uint8_t byte);

// The CP437 byte that shows the code point, or -1 when CP437 has none.
// Accepts the control-range glyphs as well as plain ASCII.
int unicode_to_cp437(char32_t code_point);

// CP437 text as UTF-8 for a terminal, a print queue or a host file name.
std::string cp437_to_utf8(std::string_view cp437);
// The same, appended to `utf8`.
void append_cp437_as_utf8(std::string& utf8, std::string_view cp437);
// The same, written at `out`, which has room for three bytes of every byte
// of the text; returns the end of what it wrote.
char* put_cp437_as_utf8(std::string_view cp437, char* out);

// Whether every byte of the text is printable ASCII (0x20 to 0x7E), whose
// UTF-8 is the text itself.
bool printable_ascii(std::string_view cp437);

// A host name or text in UTF-8 as CP437. A code point CP437 has no glyph
// for, and a byte that starts no valid UTF-8 sequence, become "?"; `exact`,
// when given, tells whether every character had its CP437 code.
std::string utf8_to_cp437(std::string_view utf8, bool* exact = nullptr);

// "a"-"z" upper-cased; every other byte stays (the rule for DOS file
// names and drive letters).
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Upper-casing of the suite: "a"-"z" and the accented pairs of CP437
// (0x84->0x8E, 0x94->0x99, 0x81->0x9A, 0x82->0x90, 0xA4->0xA5, 0x86->0x8F,
// 0x87->0x80); every other byte stays.
std::uint8_t cp437_upper(std::uint8_t byte);

}  // namespace survey
