// What the user chose for a plot, shared by the drawing on paper and the
// page for the browser.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "survey/io/linework.h"
#include "survey/plot/sheets.h"
#include "survey/plot/style.h"

namespace survey::companion {

enum class PlotFormat { svg, pdf, png, html };

struct PlotOptions {
  Paper paper = Paper::a4;
  std::optional<double> scale;  // the denominator of 1:N; none fits the page
  companion::LabelParts labels;
  std::string date;  // shown in the title block
  StyleTable styles = default_styles();
  double dpi = 150;  // of a PNG
};

// The most sheets a PDF may have; a PNG or SVG is one sheet.
constexpr int kMaxPdfSheets = 50;

// Makes `out` by way of a staging folder beside it (survey/io/files.h): `write`
// writes the path it is given, which is renamed over `out` when complete,
// so that a failure leaves no half-written file under the output name.
// Failure: an output that cannot be made is a companion::FileError.
void write_beside(const std::filesystem::path& out,
                  const std::function<void(const std::filesystem::path&)>& write);

}  // namespace survey::companion
