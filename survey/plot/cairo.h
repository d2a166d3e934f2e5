// The plan drawn on paper with cairo: PDF (one page a sheet, what the office
// prints), SVG and PNG (one sheet). On each sheet: the grid with its
// coordinate figures, the lines, a symbol per point in its code's style,
// the stations as triangles with the ray towards each reference object,
// the labels, placed where they cross no other label, symbol, line, ray
// nor text (a label with no free place is left out, and the title block
// counts them), the neighbouring sheets' numbers at the edges, the north
// arrow, the scale bar, the legend of the codes that appear and the title
// block. A PDF of more than one sheet begins with an index sheet: the
// sheets' outlines and numbers over the whole plan at a small scale (and
// the legend, when a sheet has no room for it).
//
// The points are read from the file on each walk, never held: a plan of
// any size takes the memory of its sheets' drawing.
//
// Failure: a PNG or SVG that would need more than one sheet, or a PDF more
// than kMaxPdfSheets, is a companion::UsageError; a file that cannot be written,
// a companion::FileError.
#pragma once

#include <filesystem>

#include "survey/io/files.h"
#include "survey/plot/options.h"
#include "survey/plot/plan.h"

namespace survey::companion {

struct PlotResult {
  SheetLayout layout;  // its scale and the sheets made
  bool index = false;  // a PDF's first page is the index sheet
  long labels_left_out = 0;
};

// Writes the staged file of `out` (`staging` commits it).
PlotResult draw_plan(const PlanFile& plan, const PlotOptions& options, PlotFormat format,
                     StagedOutput& staging, const std::filesystem::path& out);

}  // namespace survey::companion
