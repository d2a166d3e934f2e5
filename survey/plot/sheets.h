// The sheets of a plot: paper, orientation, where the plan sits on the page
// and which part of the ground each sheet shows.
//
// Page layout (millimetres from the top left corner): a frame 8 mm inside
// the paper's edge; inside it the plan area, with a 7 mm gutter for the grid
// ticks' figures on the left, top and right, and below it a 28 mm band for
// the north arrow, the scale bar and the title block.
//
// At a given scale (1:scale, 1 mm on paper is scale / 1000 m on the ground)
// the plan is cut into a grid of sheets centred on its extents, in the
// orientation that needs fewer; without a scale one sheet holds the whole
// plan, in the orientation that shows it larger.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "survey/plot/plan.h"

namespace survey::companion {

enum class Paper { a4, a3, a1 };

struct PaperSize {
  double long_mm;
  double short_mm;
};
PaperSize paper_size(Paper paper);
std::string paper_name(Paper paper);

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

struct Sheet {
  int row = 0, column = 0;   // from the top left sheet
  double min_easting = 0;    // ground coordinates of the plan area's
  double max_northing = 0;   // top left corner
  double max_easting = 0, min_northing = 0;
};

struct SheetLayout {
  double page_w_mm = 0, page_h_mm = 0;
  Rect frame, area, band;
  double scale = 0;  // the denominator
  bool fitted = false;
  int rows = 1, columns = 1;
  std::vector<Sheet> sheets;

  // Page millimetres of a ground point on a sheet.
  double x_mm(const Sheet& s, double easting) const {
    return area.x + (easting - s.min_easting) * 1000.0 / scale;
  }
  double y_mm(const Sheet& s, double northing) const {
    return area.y + (s.max_northing - northing) * 1000.0 / scale;
  }
};

// Failure: at a scale that needs more than `max_sheets` sheets, a
// companion::UsageError saying how many it would take.
SheetLayout lay_out_sheets(const Extents& extents, Paper paper, std::optional<double> scale,
                           int max_sheets);
// A scale's denominator as the user writes it (500, 1250, 2.5).
std::string scale_text(double value);

}  // namespace survey::companion
