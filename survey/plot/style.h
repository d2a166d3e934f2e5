// How a code is drawn: its symbol, colour and size. Every code 0 to 99 has
// a default style; a small text file can set any of them, one code a line:
//
//   # code  symbol  colour   size (mm, optional)
//   26      circle  #1a8f2e  2.5
//   17      cross   #404040
//
// Symbols: dot, circle, square, triangle, diamond, cross, plus, star.
// Colours: #rrggbb. Blank lines and lines starting with # are skipped.
// Failure: a line that is none of these is a companion::UsageError naming the
// file and the line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace survey::companion {

enum class Symbol : std::uint8_t { dot, circle, square, triangle, diamond, cross, plus, star };

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
};

struct CodeStyle {
  Symbol symbol = Symbol::circle;
  Colour colour;
  double size_mm = 1.6;
};

using StyleTable = std::array<CodeStyle, 100>;

StyleTable default_styles();
std::string_view symbol_name(Symbol symbol);
std::string colour_text(Colour colour);  // #rrggbb
// Applies the lines of a style file's text to `table`; `name` is for
// messages; `styled`, when given, marks each code a line set.
void apply_style_text(StyleTable& table, std::string_view text, const std::string& name,
                      std::array<bool, 100>* styled = nullptr);
// Gives the codes that appear (`counts` above 0), in order, colours of a
// palette whose neighbours stand well apart, so that no two codes of the
// legend side by side share a colour; codes a style file set (`styled`)
// keep theirs.
void give_distinct_colours(StyleTable& table, const std::array<std::size_t, 100>& counts,
                           const std::array<bool, 100>& styled);

}  // namespace survey::companion
