// The plan drawn on paper with cairo: PDF (one page a sheet, what the office
// prints), SVG and PNG (one sheet). On each sheet: the grid with its
// coordinate figures, the lines, a symbol per point in its code's style,
// the stations as triangles with the ray towards each reference object,
// the labels, placed where they overprint no other label nor symbol (a
// label with no free place is left out), the north arrow, the scale bar and
// the title block.
//
// Failure: a PNG or SVG that would need more than one sheet, or a PDF more
// than kMaxPdfSheets, is a companion::UsageError; a file that cannot be written,
// a companion::FileError, leaving nothing under the output name.
#pragma once

#include <filesystem>

#include "survey/plot/plan.h"
#include "survey/plot/options.h"

namespace survey::companion {

// Returns the layout drawn (its scale and sheets).
SheetLayout draw_plan(const Plan& plan, const PlotOptions& options, PlotFormat format,
                      const std::filesystem::path& out);

}  // namespace survey::companion
