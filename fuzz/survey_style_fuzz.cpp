// Fuzz target: the style file of `survey plot --style` from any bytes. A
// text is refused with a UsageError naming the file and the line, or sets
// styles within their bounds (sizes above 0 and at most 20 mm); the table
// written back as a style file and applied to the defaults is the same
// table again.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "survey/io/errors.h"
#include "survey/plot/style.h"

using survey::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace c = survey::companion;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  c::StyleTable table = c::default_styles();
  try {
    c::apply_style_text(table, input, "STYLE.TXT");
  } catch (const c::UsageError& e) {
    require(std::string_view(e.what()).find("STYLE.TXT") != std::string_view::npos,
            "a refusal that does not name the file");
    return 0;
  }
  std::string text = "# written back\n";
  for (std::size_t code = 0; code < table.size(); ++code) {
    const c::CodeStyle& s = table[code];
    require(s.size_mm > 0 && s.size_mm <= 20, "a size outside 0 to 20 mm");
    char size_text[40];
    std::snprintf(size_text, sizeof size_text, "%.17g", s.size_mm);
    text += std::to_string(code) + " " + std::string(c::symbol_name(s.symbol)) + " " +
            c::colour_text(s.colour) + " " + size_text + "\n";
  }
  c::StyleTable again = c::default_styles();
  try {
    c::apply_style_text(again, text, "STYLE.TXT");
  } catch (const c::UsageError& e) {
    require(false, std::string("the table written back is refused: ") + e.what());
  }
  for (std::size_t code = 0; code < table.size(); ++code)
    require(again[code].symbol == table[code].symbol && again[code].colour == table[code].colour &&
                again[code].size_mm == table[code].size_mm,
            "a style changed when written back");
  return 0;
}
