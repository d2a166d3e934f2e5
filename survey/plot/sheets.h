// The sheets of a plot: paper, orientation, where the plan sits on the page
// and which part of the ground each sheet shows.
//
// Page layout (millimetres from the top left corner): a frame 8 mm inside
// the paper's edge; inside it the plan area, with a 7 mm gutter for the grid
// ticks' figures on the left, top and right, and below it a band for the
// north arrow, the scale bar, the legend and the title block.
//
// A plan fitted to one sheet takes the largest standard scale at which it
// fits (1:100, 200, 250, 500, 1000, 1250, 2000, 2500, 5000, 10000 and
// their decades). At a scale given (1:scale, 1 mm on paper is scale / 1000
// m on the ground) the plan is cut into a grid of sheets centred on its
// extents, neighbours overlapping by `overlap_mm` on paper, in the
// orientation that needs fewer sheets; sheets that show nothing of the
// plan are then left out (keep_sheets). Without an orientation asked for,
// a fitted plan takes the one that shows it larger.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "survey/plot/plan.h"

namespace survey::companion {

enum class Paper { a0, a1, a2, a3, a4, letter, tabloid, arch_c, arch_d };
enum class Orientation { any, landscape, portrait };

struct PaperSize {
  double long_mm;
  double short_mm;
};
PaperSize paper_size(Paper paper);
std::string paper_name(Paper paper);
// A paper by its name in any case, with or without the blank ("arch-d",
// "ARCHD", "ARCH D"); none for a name that is no paper.
std::optional<Paper> paper_named(std::string_view name);
// The names of every paper, for messages ("A0, A1, ... ARCH D").
std::string paper_names();

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

struct Sheet {
  int number = 1;           // among the sheets made, from 1
  int row = 0, column = 0;  // in the grid, from the top left sheet
  double min_easting = 0;   // ground coordinates of the plan area's
  double max_northing = 0;  // top left corner
  double max_easting = 0, min_northing = 0;
};

struct SheetLayout {
  double page_w_mm = 0, page_h_mm = 0;
  Rect frame, area, band;
  double scale = 0;  // the denominator
  bool fitted = false;
  double overlap_mm = 0;
  int rows = 1, columns = 1;
  std::vector<Sheet> sheets;

  bool landscape() const { return page_w_mm > page_h_mm; }
  // Page millimetres of a ground point on a sheet.
  double x_mm(const Sheet& s, double easting) const {
    return area.x + (easting - s.min_easting) * 1000.0 / scale;
  }
  double y_mm(const Sheet& s, double northing) const {
    return area.y + (s.max_northing - northing) * 1000.0 / scale;
  }
  // The sheet made at a place of the grid; none when it is outside the
  // grid or was left out.
  const Sheet* at(int row, int column) const;
};

struct SheetRequest {
  Paper paper = Paper::a4;
  Orientation orientation = Orientation::any;
  std::optional<double> scale;  // none: fit one sheet
  double overlap_mm = 10;
  int max_sheets = 50;  // that the output takes, for the messages
};

// The page of a paper in an orientation, with its frame, area and band.
SheetLayout sheet_page(Paper paper, bool landscape);
// The smallest standard denominator at or above `scale`.
double standard_scale(double scale);
// The most sheets a grid may have before empty ones are left out.
constexpr int kMaxGridSheets = 10000;
// Failure: a grid of more than kMaxGridSheets, a companion::UsageError
// saying how many it has and how many the output takes.
SheetLayout lay_out_sheets(const Extents& extents, const SheetRequest& request);
// Keeps the sheets whose `holds` is true (one for each sheet), numbered
// anew in their order. Failure: more than `max_sheets` left, a
// companion::UsageError saying how many.
void keep_sheets(SheetLayout& layout, const std::vector<bool>& holds, int max_sheets, Paper paper);
// The part of the segment from (x0, y0) to (x1, y1) within the box from
// (min_x, min_y) to (max_x, max_y), as the segment's parameters t0 <= t1
// in [0, 1] (Liang and Barsky's clipping); none when it misses the box.
std::optional<std::pair<double, double>> clip_segment(double x0, double y0, double x1, double y1,
                                                      double min_x, double min_y, double max_x,
                                                      double max_y);
// Whether the segment from (e0, n0) to (e1, n1) crosses or touches the
// sheet's ground (a point is a segment of no length).
bool sheet_holds(const Sheet& sheet, double e0, double n0, double e1, double n1);
// Which sheets of the layout show something of the survey: a point, a line
// or a station (a ray and its RO alone make no sheet); one walk of the file.
std::vector<bool> sheets_holding(const PlanFile& plan, const SheetLayout& layout);
// The index sheet of a grid of sheets: the ground of the plan and of every
// sheet fitted to one sheet of the same paper.
SheetLayout lay_out_index(const SheetLayout& sheets, const Extents& plan,
                          const SheetRequest& request);
// A scale's denominator as the user writes it (500, 1250, 2.5).
std::string scale_text(double value);

}  // namespace survey::companion
