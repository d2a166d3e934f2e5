#include "survey/plot/style.h"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "survey/io/errors.h"
#include "survey/io/files.h"

namespace survey::companion {

namespace {

constexpr std::array<std::string_view, 8> kSymbolNames = {
    "dot", "circle", "square", "triangle", "diamond", "cross", "plus", "star"};

// Ten colours that stay apart on white paper and in print.
constexpr std::array<Colour, 10> kPalette = {{{31, 119, 180},
                                              {214, 39, 40},
                                              {44, 160, 44},
                                              {148, 103, 189},
                                              {255, 127, 14},
                                              {140, 86, 75},
                                              {227, 119, 194},
                                              {23, 190, 207},
                                              {127, 127, 127},
                                              {188, 189, 34}}};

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
  constexpr std::array<Symbol, 10> symbols = {Symbol::circle, Symbol::square,  Symbol::triangle,
                                              Symbol::diamond, Symbol::cross,  Symbol::plus,
                                              Symbol::star,    Symbol::circle, Symbol::square,
                                              Symbol::triangle};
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

void apply_style_text(StyleTable& table, std::string_view text, const std::string& name) {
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
    const auto [end, ec] = std::from_chars(code_word.data(), code_word.data() + code_word.size(), code);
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
  }
}

void apply_style_file(StyleTable& table, const std::filesystem::path& path) {
  apply_style_text(table, companion::read_host_file(path), path.string());
}

}  // namespace survey::companion
