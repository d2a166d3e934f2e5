#include "survey/plot/sheets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "survey/io/errors.h"

namespace survey::companion {

namespace {

constexpr double kMarginMm = 8;
constexpr double kGutterMm = 7;
constexpr double kBandMm = 30;
// Ground left free around the points on a fitted plan, as a share of its size.
constexpr double kFitMargin = 0.06;
// The smallest ground a plan shows (a single point has no extent).
constexpr double kMinExtentM = 1;

struct PaperRow {
  Paper paper;
  const char* name;
  PaperSize size;
};
constexpr std::array<PaperRow, 9> kPapers = {{{Paper::a0, "A0", {1189, 841}},
                                              {Paper::a1, "A1", {841, 594}},
                                              {Paper::a2, "A2", {594, 420}},
                                              {Paper::a3, "A3", {420, 297}},
                                              {Paper::a4, "A4", {297, 210}},
                                              {Paper::letter, "Letter", {279.4, 215.9}},
                                              {Paper::tabloid, "Tabloid", {431.8, 279.4}},
                                              {Paper::arch_c, "ARCH C", {609.6, 457.2}},
                                              {Paper::arch_d, "ARCH D", {914.4, 609.6}}}};

const PaperRow& row_of(Paper paper) {
  for (const PaperRow& r : kPapers)
    if (r.paper == paper) return r;
  return kPapers[4];
}

// Letters and digits only, upper-cased: how paper names are compared.
std::string name_key(std::string_view name) {
  std::string key;
  for (unsigned char c : name)
    if (std::isalnum(c)) key += static_cast<char>(std::toupper(c));
  return key;
}

void cut_sheets(SheetLayout& l, double centre_e, double centre_n) {
  const double mm = l.scale / 1000.0;  // ground metres a paper millimetre
  const double sheet_w = l.area.w * mm, sheet_h = l.area.h * mm;
  const double step_e = (l.area.w - l.overlap_mm) * mm, step_n = (l.area.h - l.overlap_mm) * mm;
  const double left = centre_e - ((l.columns - 1) * step_e + sheet_w) / 2;
  const double top = centre_n + ((l.rows - 1) * step_n + sheet_h) / 2;
  for (int r = 0; r < l.rows; ++r)
    for (int c = 0; c < l.columns; ++c) {
      Sheet s;
      s.number = r * l.columns + c + 1;
      s.row = r;
      s.column = c;
      s.min_easting = left + c * step_e;
      s.max_easting = s.min_easting + sheet_w;
      s.max_northing = top - r * step_n;
      s.min_northing = s.max_northing - sheet_h;
      l.sheets.push_back(s);
    }
}

// Sheets of `length` paper mm that cover `ground_mm` with neighbours
// overlapping by `overlap`.
double sheets_along(double ground_mm, double length, double overlap) {
  return std::max(1.0, std::ceil((ground_mm - overlap) / (length - overlap) - 1e-9));
}

}  // namespace

PaperSize paper_size(Paper paper) { return row_of(paper).size; }
std::string paper_name(Paper paper) { return row_of(paper).name; }

std::optional<Paper> paper_named(std::string_view name) {
  for (const PaperRow& r : kPapers)
    if (name_key(r.name) == name_key(name) && !name.empty()) return r.paper;
  return std::nullopt;
}

std::string paper_names() {
  std::string names;
  for (const PaperRow& r : kPapers) names += (names.empty() ? "" : ", ") + std::string(r.name);
  return names;
}

const Sheet* SheetLayout::at(int row, int column) const {
  for (const Sheet& s : sheets)
    if (s.row == row && s.column == column) return &s;
  return nullptr;
}

SheetLayout sheet_page(Paper paper, bool landscape) {
  const PaperSize size = paper_size(paper);
  const double w = landscape ? size.long_mm : size.short_mm;
  const double h = landscape ? size.short_mm : size.long_mm;
  SheetLayout l;
  l.page_w_mm = w;
  l.page_h_mm = h;
  l.frame = {kMarginMm, kMarginMm, w - 2 * kMarginMm, h - 2 * kMarginMm};
  l.area = {l.frame.x + kGutterMm, l.frame.y + kGutterMm, l.frame.w - 2 * kGutterMm,
            l.frame.h - kGutterMm - kBandMm - kGutterMm};
  l.band = {l.frame.x, l.frame.y + l.frame.h - kBandMm, l.frame.w, kBandMm};
  return l;
}

double standard_scale(double scale) {
  // 1, 1.25, 2, 2.5 and 5 times a power of ten: the scales offices plot at.
  constexpr double kSteps[] = {1, 1.25, 2, 2.5, 5, 10};
  const double decade = std::pow(10.0, std::floor(std::log10(scale)));
  for (double m : kSteps)
    if (m * decade >= scale * (1 - 1e-12)) return m * decade;
  return 10 * decade;
}

std::string scale_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

SheetLayout lay_out_sheets(const Extents& e, const SheetRequest& request) {
  const double ground_w = std::max(e.width(), kMinExtentM);
  const double ground_h = std::max(e.height(), kMinExtentM);
  const double centre_e = (e.min_easting + e.max_easting) / 2;
  const double centre_n = (e.min_northing + e.max_northing) / 2;
  SheetLayout best;
  bool have = false;
  double best_count = 0, best_raw = 0;
  for (bool landscape : {true, false}) {
    if (request.orientation == Orientation::landscape && !landscape) continue;
    if (request.orientation == Orientation::portrait && landscape) continue;
    SheetLayout l = sheet_page(request.paper, landscape);
    if (request.scale) {
      l.scale = *request.scale;
      l.overlap_mm = request.overlap_mm;
      const double columns = sheets_along(ground_w * 1000.0 / l.scale, l.area.w, l.overlap_mm);
      const double rows = sheets_along(ground_h * 1000.0 / l.scale, l.area.h, l.overlap_mm);
      if (!have || rows * columns < best_count) {
        best_count = rows * columns;
        l.columns = static_cast<int>(std::min(columns, 1e6));
        l.rows = static_cast<int>(std::min(rows, 1e6));
        best = l;
      }
    } else {
      l.fitted = true;
      const double raw = std::max(ground_w * 1000.0 / l.area.w, ground_h * 1000.0 / l.area.h) *
                         (1 + 2 * kFitMargin);
      l.scale = standard_scale(raw);
      if (!have || raw < best_raw) {
        best_raw = raw;
        best = l;
      }
    }
    have = true;
  }
  if (request.scale && best_count > kMaxGridSheets) {
    throw UsageError("at 1:" + scale_text(*request.scale) + " the plan's grid has " +
                     scale_text(best_count) + " sheets of " + paper_name(request.paper) +
                     ", far more than " + std::to_string(request.max_sheets) +
                     ": choose a smaller scale or a larger paper");
  }
  cut_sheets(best, centre_e, centre_n);
  return best;
}

void keep_sheets(SheetLayout& layout, const std::vector<bool>& holds, int max_sheets, Paper paper) {
  std::vector<Sheet> kept;
  for (std::size_t i = 0; i < layout.sheets.size(); ++i)
    if (i < holds.size() && holds[i]) kept.push_back(layout.sheets[i]);
  for (std::size_t i = 0; i < kept.size(); ++i) kept[i].number = static_cast<int>(i + 1);
  if (static_cast<int>(kept.size()) > max_sheets)
    throw UsageError("at 1:" + scale_text(layout.scale) + " the plan needs " +
                     std::to_string(kept.size()) + " sheets of " + paper_name(paper) +
                     ", more than " + std::to_string(max_sheets) +
                     ": choose a smaller scale or a larger paper");
  layout.sheets = std::move(kept);
}

std::optional<std::pair<double, double>> clip_segment(double x0, double y0, double x1, double y1,
                                                      double min_x, double min_y, double max_x,
                                                      double max_y) {
  // What is left of t in [0, 1] after each of the four edges.
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - min_x, max_x - x0, y0 - min_y, max_y - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return std::nullopt;
  }
  return std::pair{t0, t1};
}

bool sheet_holds(const Sheet& s, double e0, double n0, double e1, double n1) {
  return clip_segment(e0, n0, e1, n1, s.min_easting, s.min_northing, s.max_easting, s.max_northing)
      .has_value();
}

std::vector<bool> sheets_holding(const PlanFile& file, const SheetLayout& layout) {
  std::vector<bool> holds(layout.sheets.size(), false);
  auto mark = [&](double e0, double n0, double e1, double n1) {
    for (std::size_t i = 0; i < holds.size(); ++i)
      if (!holds[i] && sheet_holds(layout.sheets[i], e0, n0, e1, n1)) holds[i] = true;
  };
  // A ray and its RO alone make no sheet: they show where a station looks,
  // and are drawn on the sheets that hold the station and what it observed.
  for (const PlanStation& st : file.summary().stations)
    mark(st.easting, st.northing, st.easting, st.northing);
  file.walk([&](const PlanPoint& p) { mark(p.easting, p.northing, p.easting, p.northing); },
            [&](std::uint8_t, std::span<const PlanPoint> points) {
              for (std::size_t i = 0; i + 1 < points.size(); ++i)
                mark(points[i].easting, points[i].northing, points[i + 1].easting,
                     points[i + 1].northing);
            });
  return holds;
}

SheetLayout lay_out_index(const SheetLayout& layout, const Extents& plan,
                          const SheetRequest& request) {
  Extents all = plan;
  for (const Sheet& s : layout.sheets) {
    all.min_easting = std::min(all.min_easting, s.min_easting);
    all.max_easting = std::max(all.max_easting, s.max_easting);
    all.min_northing = std::min(all.min_northing, s.min_northing);
    all.max_northing = std::max(all.max_northing, s.max_northing);
  }
  SheetRequest fit = request;
  fit.scale.reset();
  return lay_out_sheets(all, fit);
}

}  // namespace survey::companion
