// What the user chose for a plot, shared by the drawing on paper and the
// page for the browser.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "survey/io/linework.h"
#include "survey/plot/sheets.h"
#include "survey/plot/style.h"

namespace survey::companion {

enum class PlotFormat { svg, pdf, png, html };

// What the title block says of who made the plan, for whom: the lines
// OFFICE=, SURVEYOR=, CLIENT= and PROJECT= of a small text file.
struct TitleFields {
  std::string office, surveyor, client, project;  // UTF-8
};

// The coordinate system the plan's coordinates are in, as the title block
// names it.
struct CrsTitle {
  std::string name;  // "OSGB36 / British National Grid"; empty: none given
  std::string code;  // "EPSG:27700"
  std::string unit;  // "metre"
};

struct PlotOptions {
  SheetRequest sheets;  // paper, orientation, scale (none fits the page), overlap
  companion::LabelParts labels;
  std::string date;  // shown in the title block
  TitleFields title;
  CrsTitle crs;
  StyleTable styles = default_styles();
  // The codes a style file set: their colours are kept as given.
  std::array<bool, 100> styled{};
  double dpi = 150;  // of a PNG
};

// The most sheets a PDF may have (the index sheet aside); a PNG or SVG is
// one sheet.
constexpr int kMaxPdfSheets = 50;
// The largest PNG cairo makes, a side and in all.
constexpr double kMaxPngSide = 32767;
constexpr double kMaxPngPixels = 256e6;

// The title block's fields from a title file's text; `name` is for
// messages. Failure: a line that is no KEY=VALUE of the four keys, a
// companion::UsageError naming the file and the line.
TitleFields parse_title_text(std::string_view text, const std::string& name);
// Text from the host (a file's name or a title file) as UTF-8: as it is
// when it is UTF-8, else read as code page 437 (it comes from DOS).
std::string host_utf8(std::string_view text);

}  // namespace survey::companion
