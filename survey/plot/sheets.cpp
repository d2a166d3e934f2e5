#include "survey/plot/sheets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace survey::companion {

namespace {

constexpr double kMarginMm = 8;
constexpr double kGutterMm = 7;
constexpr double kBandMm = 28;
// Ground left free around the points on a fitted plan, as a share of its size.
constexpr double kFitMargin = 0.06;
// The smallest ground a plan shows (a single point has no extent).
constexpr double kMinExtentM = 1;

SheetLayout page(double w, double h) {
  SheetLayout l;
  l.page_w_mm = w;
  l.page_h_mm = h;
  l.frame = {kMarginMm, kMarginMm, w - 2 * kMarginMm, h - 2 * kMarginMm};
  l.area = {l.frame.x + kGutterMm, l.frame.y + kGutterMm, l.frame.w - 2 * kGutterMm,
            l.frame.h - kGutterMm - kBandMm - kGutterMm};
  l.band = {l.frame.x, l.frame.y + l.frame.h - kBandMm, l.frame.w, kBandMm};
  return l;
}

void cut_sheets(SheetLayout& l, double centre_e, double centre_n) {
  const double sheet_w = l.area.w * l.scale / 1000.0;
  const double sheet_h = l.area.h * l.scale / 1000.0;
  const double left = centre_e - sheet_w * l.columns / 2;
  const double top = centre_n + sheet_h * l.rows / 2;
  for (int r = 0; r < l.rows; ++r)
    for (int c = 0; c < l.columns; ++c) {
      Sheet s;
      s.row = r;
      s.column = c;
      s.min_easting = left + c * sheet_w;
      s.max_easting = s.min_easting + sheet_w;
      s.max_northing = top - r * sheet_h;
      s.min_northing = s.max_northing - sheet_h;
      l.sheets.push_back(s);
    }
}

}  // namespace

PaperSize paper_size(Paper paper) {
  switch (paper) {
    case Paper::a3: return {420, 297};
    case Paper::a1: return {841, 594};
    case Paper::a4: break;
  }
  return {297, 210};
}

std::string paper_name(Paper paper) {
  switch (paper) {
    case Paper::a3: return "A3";
    case Paper::a1: return "A1";
    case Paper::a4: break;
  }
  return "A4";
}

std::string scale_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

SheetLayout lay_out_sheets(const Extents& e, Paper paper, std::optional<double> scale,
                           int max_sheets) {
  const PaperSize size = paper_size(paper);
  const double ground_w = std::max(e.width(), kMinExtentM);
  const double ground_h = std::max(e.height(), kMinExtentM);
  const double centre_e = (e.min_easting + e.max_easting) / 2;
  const double centre_n = (e.min_northing + e.max_northing) / 2;
  SheetLayout best;
  bool have = false;
  double best_count = 0;
  for (bool landscape : {true, false}) {
    SheetLayout l = landscape ? page(size.long_mm, size.short_mm) : page(size.short_mm, size.long_mm);
    if (scale) {
      l.scale = *scale;
      const double columns = std::max(1.0, std::ceil(ground_w * 1000.0 / *scale / l.area.w));
      const double rows = std::max(1.0, std::ceil(ground_h * 1000.0 / *scale / l.area.h));
      if (!have || rows * columns < best_count) {
        best_count = rows * columns;
        l.columns = static_cast<int>(std::min(columns, 1e6));
        l.rows = static_cast<int>(std::min(rows, 1e6));
        best = l;
      }
    } else {
      l.fitted = true;
      l.scale = std::max(ground_w * 1000.0 / l.area.w, ground_h * 1000.0 / l.area.h) *
                (1 + 2 * kFitMargin);
      if (!have || l.scale < best.scale) best = l;
    }
    have = true;
  }
  if (scale && best_count > max_sheets) {
    throw companion::UsageError("at 1:" + scale_text(*scale) + " the plan needs " +
                           scale_text(best_count) + " sheets of " + paper_name(paper) +
                           ", more than " + std::to_string(max_sheets) +
                           ": choose a smaller scale or a larger paper");
  }
  cut_sheets(best, centre_e, centre_n);
  return best;
}

}  // namespace survey::companion
