#include "survey/plot/style.h"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "survey/io/errors.h"
#include "survey/io/files.h"

namespace survey::companion {

namespace {

constexpr std::array<std::string_view, 8> kSymbolNames = {"dot",     "circle", "square", "triangle",
                                                          "diamond", "cross",  "plus",   "star"};

// Sixteen colours that stay apart on white paper, in print and on a
// screen, in an order where each differs most from the one before.
constexpr std::array<Colour, 16> kPalette = {{{31, 119, 180},
                                              {214, 39, 40},
                                              {44, 160, 44},
                                              {148, 103, 189},
                                              {255, 127, 14},
                                              {23, 190, 207},
                                              {140, 86, 75},
                                              {227, 119, 194},
                                              {0, 0, 128},
                                              {188, 189, 34},
                                              {127, 127, 127},
                                              {128, 0, 64},
                                              {0, 110, 100},
                                              {184, 134, 11},
                                              {75, 0, 130},
                                              {85, 107, 47}}};

bool parse_colour(std::string_view text, Colour& colour) {
  if (text.size() != 7 || text[0] != '#') return false;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data() + 1, text.data() + 7, value, 16);
  if (ec != std::errc() || end != text.data() + 7) return false;
  colour = {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value)};
  return true;
}

}  // namespace

StyleTable default_styles() {
  // The tens digit of a code names its group (kerbs, trees, manholes...),
  // so a group shares a colour and the units tell its symbols apart.
  constexpr std::array<Symbol, 10> symbols = {
      Symbol::circle, Symbol::square, Symbol::triangle, Symbol::diamond, Symbol::cross,
      Symbol::plus,   Symbol::star,   Symbol::circle,   Symbol::square,  Symbol::triangle};
  StyleTable table;
  for (int code = 0; code < 100; ++code)
    table[code] = {symbols[code % 10], kPalette[code / 10], 1.6};
  return table;
}

std::string_view symbol_name(Symbol symbol) { return kSymbolNames[static_cast<int>(symbol)]; }

std::string colour_text(Colour c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

void apply_style_text(StyleTable& table, std::string_view text, const std::string& name,
                      std::array<bool, 100>* styled) {
  std::istringstream lines{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string code_word, symbol_word, colour_word, size_word, extra;
    if (!(words >> code_word) || code_word[0] == '#') continue;
    auto bad = [&](const std::string& why) {
      return companion::UsageError(name + " line " + std::to_string(number) + ": " + why);
    };
    int code = -1;
    const auto [end, ec] =
        std::from_chars(code_word.data(), code_word.data() + code_word.size(), code);
    if (ec != std::errc() || end != code_word.data() + code_word.size() || code < 0 || code > 99)
      throw bad("a code is a number from 0 to 99, not \"" + code_word + "\"");
    CodeStyle style = table[code];
    if (!(words >> symbol_word)) throw bad("a symbol follows the code");
    bool known = false;
    for (std::size_t s = 0; s < kSymbolNames.size(); ++s)
      if (symbol_word == kSymbolNames[s]) {
        style.symbol = static_cast<Symbol>(s);
        known = true;
      }
    if (!known) throw bad("unknown symbol \"" + symbol_word + "\"");
    if (!(words >> colour_word) || !parse_colour(colour_word, style.colour))
      throw bad("a colour #rrggbb follows the symbol");
    if (words >> size_word) {
      try {
        std::size_t used = 0;
        style.size_mm = std::stod(size_word, &used);
        if (used != size_word.size() || !(style.size_mm > 0 && style.size_mm <= 20)) throw 0;
      } catch (...) {
        throw bad("a size is millimetres above 0 and at most 20, not \"" + size_word + "\"");
      }
    }
    if (words >> extra) throw bad("more than code, symbol, colour and size");
    table[code] = style;
    if (styled) (*styled)[code] = true;
  }
}

void give_distinct_colours(StyleTable& table, const std::array<std::size_t, 100>& counts,
                           const std::array<bool, 100>& styled) {
  std::size_t next = 0;
  for (int code = 0; code < 100; ++code) {
    if (counts[code] == 0) continue;
    if (!styled[code]) table[code].colour = kPalette[next % kPalette.size()];
    ++next;
  }
}

}  // namespace survey::companion
