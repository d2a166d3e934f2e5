// Text helpers of the suite. Texts are CP437 byte strings; positions count
// from 1 and counts are doubles rounded to nearest even where the tools
// compute them, so these take whole numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace survey {

// Position of the first `needle` in `text` from position `start`: 0 when
// absent or `text` is empty, `start` when `needle` is empty.
int text_position(std::string_view text, std::string_view needle, int start = 1);
// From position `start` to the end, or for `count` characters.
std::string text_mid(std::string_view text, int start);
std::string text_mid(std::string_view text, int start, int count);
std::string text_left(std::string_view text, int count);
// The last `count` characters (all of the text when count >= its length).
std::string text_right(std::string_view text, int count);
// CP437 upper-casing (a-z and the accented pairs).
std::string upper_case(std::string_view text);
// ASCII case changes ("a" to "z" and back only): for names of the host and
// of formats, where a CP437 letter must stay as it is.
std::string ascii_upper_case(std::string_view text);
std::string ascii_lower_case(std::string_view text);
// The text without the blanks around it, or on its right only (the fixed
// fields and code tables pad their texts with blanks).
std::string trim_blanks(std::string_view text);
std::string trim_right_blanks(std::string_view text);
// Text cut or blank-padded to exactly `width` characters, left-aligned.
std::string pad_right(std::string_view text, std::size_t width);
// Text broken into lines of at most `width` characters after its blanks; the
// blank stays at the end of its line, so the lines joined are the text again.
// A word longer than `width` is a line of its own.
std::vector<std::string> break_at_blanks(std::string_view text, std::size_t width);
// A count and its noun, the noun plural unless the count is one: "1 point",
// "2 points" (`singular` takes an "s").
std::string counted(std::size_t count, std::string_view singular);

// A typed file name without `extension` (".STN") when it already ends in
// it, in any case: the tools add their extensions to what is typed, and a
// DOS name holds one extension, so "MILLCTL.STN" is not made MILLCTL.STN.STN.
// Any other name is returned as typed.
std::string without_extension(std::string_view typed, std::string_view extension);

// Numbers as the companion writes them for other software. The shortest
// decimal text that reads back to the same double ("5040.5", "1e-07"), and
// the text with `decimals` places after the point ("5040.500"), rounded as
// the C library prints.
std::string shortest_text(double value);
void append_shortest_text(std::string& out, double value);
std::string fixed_text(double value, int decimals);

// A whole number from a double used as a count, index or record number:
// round to nearest, ties to even.
long long whole_number(double value);

}  // namespace survey
