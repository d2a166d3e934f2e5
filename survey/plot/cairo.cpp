#include "survey/plot/cairo.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "survey/plot/labels.h"

namespace survey::companion {

namespace fs = std::filesystem;

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kLabelFontMm = 1.9;
constexpr double kFigureFontMm = 2.2;
constexpr double kStationMm = 3.2;
constexpr double kRoRingMm = 1.4;
const char* const kFont = "DejaVu Sans";
constexpr int kSymbolsPerPath = 32;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

void set_colour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// The smallest of 1, 2 or 5 times a power of ten at or above `rough`.
double nice_step(double rough) {
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= rough) return m * power;
  return 10 * power;
}

// The largest of 1, 2 or 5 times a power of ten at or below `rough`.
double nice_step_below(double rough) {
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {5.0, 2.0, 1.0})
    if (m * power <= rough) return m * power;
  return power;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Decimals that tell grid figures `step` apart.
int decimals_for(double step) { return step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step))); }

// A symbol centred on (x, y), size s mm, added to the current path; `fill`
// says whether the symbol is filled, else stroked.
void add_symbol(cairo_t* cr, Symbol symbol, double x, double y, double s) {
  const double r = s / 2;
  switch (symbol) {
    case Symbol::dot:
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, r / 2, 0, 2 * M_PI);
      break;
    case Symbol::circle:
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, r, 0, 2 * M_PI);
      break;
    case Symbol::square:
      cairo_rectangle(cr, x - r * 0.85, y - r * 0.85, r * 1.7, r * 1.7);
      break;
    case Symbol::triangle:
      cairo_move_to(cr, x, y - r);
      cairo_line_to(cr, x + r * 0.866, y + r * 0.5);
      cairo_line_to(cr, x - r * 0.866, y + r * 0.5);
      cairo_close_path(cr);
      break;
    case Symbol::diamond:
      cairo_move_to(cr, x, y - r);
      cairo_line_to(cr, x + r, y);
      cairo_line_to(cr, x, y + r);
      cairo_line_to(cr, x - r, y);
      cairo_close_path(cr);
      break;
    case Symbol::cross:
      cairo_move_to(cr, x - r * 0.8, y - r * 0.8);
      cairo_line_to(cr, x + r * 0.8, y + r * 0.8);
      cairo_move_to(cr, x - r * 0.8, y + r * 0.8);
      cairo_line_to(cr, x + r * 0.8, y - r * 0.8);
      break;
    case Symbol::plus:
      cairo_move_to(cr, x - r, y);
      cairo_line_to(cr, x + r, y);
      cairo_move_to(cr, x, y - r);
      cairo_line_to(cr, x, y + r);
      break;
    case Symbol::star:
      for (int i = 0; i < 3; ++i) {
        const double a = i * M_PI / 3;
        cairo_move_to(cr, x - r * std::sin(a), y - r * std::cos(a));
        cairo_line_to(cr, x + r * std::sin(a), y + r * std::cos(a));
      }
      break;
  }
}

bool filled(Symbol s) { return s == Symbol::dot || s == Symbol::circle || s == Symbol::square ||
                               s == Symbol::triangle || s == Symbol::diamond; }

class SheetPainter {
 public:
  SheetPainter(cairo_t* cr, const Plan& plan, const PlotOptions& options, const SheetLayout& layout,
               const Sheet& sheet)
      : cr_(cr), plan_(plan), options_(options), l_(layout), s_(sheet) {}

  void paint() {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_save(cr_);
    cairo_rectangle(cr_, l_.area.x, l_.area.y, l_.area.w, l_.area.h);
    cairo_clip(cr_);
    grid_lines();
    lines();
    rays();
    symbols();
    stations();
    labels();
    cairo_restore(cr_);
    frame_and_ticks();
    north_arrow();
    scale_bar();
    title_block();
  }

 private:
  double x(double e) const { return l_.x_mm(s_, e); }
  double y(double n) const { return l_.y_mm(s_, n); }
  // With a margin for symbols and lines that cross the sheet's edge.
  bool on_sheet(double n, double e) const {
    const double m = 5 * l_.scale / 1000.0;
    return e >= s_.min_easting - m && e <= s_.max_easting + m && n >= s_.min_northing - m &&
           n <= s_.max_northing + m;
  }

  double grid_step() const {
    // About one grid line every 40 mm on paper.
    return nice_step(40 * l_.scale / 1000.0);
  }

  void grid_lines() {
    const double step = grid_step();
    cairo_set_source_rgb(cr_, 0.78, 0.8, 0.84);
    cairo_set_line_width(cr_, 0.15);
    for (double e = std::ceil(s_.min_easting / step) * step; e <= s_.max_easting; e += step) {
      cairo_move_to(cr_, x(e), l_.area.y);
      cairo_line_to(cr_, x(e), l_.area.y + l_.area.h);
    }
    for (double n = std::ceil(s_.min_northing / step) * step; n <= s_.max_northing; n += step) {
      cairo_move_to(cr_, l_.area.x, y(n));
      cairo_line_to(cr_, l_.area.x + l_.area.w, y(n));
    }
    cairo_stroke(cr_);
  }

  void lines() {
    cairo_set_line_width(cr_, 0.35);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    for (const PlanLine& line : plan_.lines) {
      set_colour(cr_, options_.styles[line.code].colour);
      for (std::size_t i = line.first; i <= line.last; ++i) {
        const PlanPoint& p = plan_.points[i];
        if (i == line.first) cairo_move_to(cr_, x(p.easting), y(p.northing));
        else cairo_line_to(cr_, x(p.easting), y(p.northing));
      }
      cairo_stroke(cr_);
    }
  }

  bool is_station(const std::string& name) const {
    for (const PlanStation& st : plan_.stations)
      if (st.name == name) return true;
    return false;
  }

  void rays() {
    const double dashes[] = {2.0, 1.0};
    cairo_set_line_width(cr_, 0.3);
    for (const PlanStation& st : plan_.stations) {
      if (!st.ro_bearing) continue;
      // To the RO when its coordinates are known, else 25 mm on paper.
      double length = 25 * l_.scale / 1000.0;
      if (st.ro_northing) length = std::hypot(*st.ro_northing - st.northing, *st.ro_easting - st.easting);
      const double end_n = st.northing + length * std::cos(*st.ro_bearing);
      const double end_e = st.easting + length * std::sin(*st.ro_bearing);
      cairo_set_source_rgb(cr_, 0.1, 0.1, 0.1);
      cairo_set_dash(cr_, dashes, 2, 0);
      cairo_move_to(cr_, x(st.easting), y(st.northing));
      cairo_line_to(cr_, x(end_e), y(end_n));
      cairo_stroke(cr_);
      cairo_set_dash(cr_, nullptr, 0, 0);
      // An arrow head at the end, pointing along the ray.
      const double a = *st.ro_bearing;
      const double hx = x(end_e), hy = y(end_n), h = 2.0;
      cairo_move_to(cr_, hx, hy);
      cairo_line_to(cr_, hx - h * std::sin(a - 0.4), hy + h * std::cos(a - 0.4));
      cairo_line_to(cr_, hx - h * std::sin(a + 0.4), hy + h * std::cos(a + 0.4));
      cairo_close_path(cr_);
      cairo_fill(cr_);
      if (st.ro_northing) {
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, x(*st.ro_easting), y(*st.ro_northing), kRoRingMm, 0, 2 * M_PI);
        cairo_stroke(cr_);
        // An RO that is a station of the job has its name there already.
        if (!is_station(st.ro_name)) {
          cairo_set_font_size(cr_, kFigureFontMm);
          cairo_move_to(cr_, x(*st.ro_easting) + kRoRingMm + 0.6, y(*st.ro_northing) + kFigureFontMm * 0.4);
          cairo_show_text(cr_, st.ro_name.c_str());
        }
      }
    }
  }

  // Symbols of a code are filled or stroked a batch at a time: one call per
  // symbol is slow with many, and so is one path of a million symbols.
  void symbols() {
    std::array<bool, 100> used{};
    for (const PlanPoint& p : plan_.points) used[p.code] = true;
    cairo_set_line_width(cr_, 0.25);
    for (int code = 0; code < 100; ++code) {
      if (!used[code]) continue;
      const CodeStyle& style = options_.styles[code];
      set_colour(cr_, style.colour);
      int held = 0;
      auto draw = [&] {
        if (filled(style.symbol)) cairo_fill(cr_);
        else cairo_stroke(cr_);
        held = 0;
      };
      for (const PlanPoint& p : plan_.points) {
        if (p.code != code || !on_sheet(p.northing, p.easting)) continue;
        add_symbol(cr_, style.symbol, x(p.easting), y(p.northing), style.size_mm);
        if (++held == kSymbolsPerPath) draw();
      }
      if (held) draw();
    }
    // A special point is ringed.
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, 0.2);
    int held = 0;
    for (const PlanPoint& p : plan_.points) {
      if (!p.special || !on_sheet(p.northing, p.easting)) continue;
      cairo_new_sub_path(cr_);
      cairo_arc(cr_, x(p.easting), y(p.northing), options_.styles[p.code].size_mm * 0.85, 0, 2 * M_PI);
      if (++held == kSymbolsPerPath) {
        cairo_stroke(cr_);
        held = 0;
      }
    }
    cairo_stroke(cr_);
  }

  void stations() {
    cairo_set_font_size(cr_, kFigureFontMm);
    for (const PlanStation& st : plan_.stations) {
      const double sx = x(st.easting), sy = y(st.northing), r = kStationMm / 2;
      cairo_move_to(cr_, sx, sy - r);
      cairo_line_to(cr_, sx + r * 0.866, sy + r * 0.5);
      cairo_line_to(cr_, sx - r * 0.866, sy + r * 0.5);
      cairo_close_path(cr_);
      cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_fill_preserve(cr_);
      cairo_set_source_rgb(cr_, 0, 0, 0);
      cairo_set_line_width(cr_, 0.35);
      cairo_stroke(cr_);
      cairo_new_sub_path(cr_);
      cairo_arc(cr_, sx, sy, 0.3, 0, 2 * M_PI);
      cairo_fill(cr_);
      cairo_move_to(cr_, sx + r + 0.6, sy + r + kFigureFontMm * 0.4);
      cairo_show_text(cr_, st.name.c_str());
    }
  }

  void labels() {
    if (!options_.labels.any()) return;
    cairo_set_font_size(cr_, kLabelFontMm);
    LabelPlacer placer(l_.area, kLabelFontMm, text_advances());
    // Symbols and stations are what labels must keep clear of.
    for (const PlanPoint& p : plan_.points)
      if (on_sheet(p.northing, p.easting))
        placer.occupy_symbol(x(p.easting), y(p.northing), options_.styles[p.code].size_mm);
    for (const PlanStation& st : plan_.stations) {
      placer.occupy_symbol(x(st.easting), y(st.northing), kStationMm);
      placer.occupy_text(x(st.easting) + kStationMm / 2 + 0.6, y(st.northing) + kStationMm / 2, st.name);
      if (st.ro_northing) {
        placer.occupy_symbol(x(*st.ro_easting), y(*st.ro_northing), 2 * kRoRingMm);
        if (!is_station(st.ro_name))
          placer.occupy_text(x(*st.ro_easting) + kRoRingMm + 0.6, y(*st.ro_northing), st.ro_name);
      }
    }
    cairo_set_source_rgb(cr_, 0.12, 0.12, 0.12);
    for (const PlanPoint& p : plan_.points) {
      if (!on_sheet(p.northing, p.easting)) continue;
      const std::string text =
          companion::label_text(p.number, p.height, plan_.description(p.code), options_.labels);
      const auto place = placer.place(x(p.easting), y(p.northing), options_.styles[p.code].size_mm, text);
      if (!place) continue;
      cairo_move_to(cr_, place->x, place->baseline);
      cairo_show_text(cr_, text.c_str());
    }
  }

  // The advance of each byte in the label font, for measuring labels
  // without asking cairo for each (its toy text has no kerning).
  std::array<double, 256> text_advances() const {
    std::array<double, 256> advances{};
    for (int c = 32; c < 127; ++c) {
      const char text[2] = {static_cast<char>(c), 0};
      cairo_text_extents_t ext;
      cairo_text_extents(cr_, text, &ext);
      advances[c] = ext.x_advance;
    }
    return advances;
  }

  void frame_and_ticks() {
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, 0.5);
    cairo_rectangle(cr_, l_.frame.x, l_.frame.y, l_.frame.w, l_.frame.h);
    cairo_stroke(cr_);
    cairo_set_line_width(cr_, 0.3);
    cairo_rectangle(cr_, l_.area.x, l_.area.y, l_.area.w, l_.area.h);
    cairo_stroke(cr_);
    const double step = grid_step();
    const int decimals = decimals_for(step);
    cairo_set_font_size(cr_, kFigureFontMm);
    cairo_text_extents_t ext;
    // Eastings along the top and bottom edges of the plan, northings along
    // the left and right, each figure at its tick.
    for (double e = std::ceil(s_.min_easting / step) * step; e <= s_.max_easting; e += step) {
      const double tx = x(e);
      cairo_move_to(cr_, tx, l_.area.y);
      cairo_line_to(cr_, tx, l_.area.y - 1.5);
      cairo_move_to(cr_, tx, l_.area.y + l_.area.h);
      cairo_line_to(cr_, tx, l_.area.y + l_.area.h + 1.5);
      cairo_stroke(cr_);
      const std::string text = "E " + fixed(e + 0.0, decimals);  // + 0.0: no "-0"
      cairo_text_extents(cr_, text.c_str(), &ext);
      cairo_move_to(cr_, tx - ext.x_advance / 2, l_.area.y - 2.2);
      cairo_show_text(cr_, text.c_str());
      cairo_move_to(cr_, tx - ext.x_advance / 2, l_.area.y + l_.area.h + 1.8 + kFigureFontMm);
      cairo_show_text(cr_, text.c_str());
    }
    for (double n = std::ceil(s_.min_northing / step) * step; n <= s_.max_northing; n += step) {
      const double ty = y(n);
      cairo_move_to(cr_, l_.area.x, ty);
      cairo_line_to(cr_, l_.area.x - 1.5, ty);
      cairo_move_to(cr_, l_.area.x + l_.area.w, ty);
      cairo_line_to(cr_, l_.area.x + l_.area.w + 1.5, ty);
      cairo_stroke(cr_);
      const std::string text = "N " + fixed(n + 0.0, decimals);
      cairo_text_extents(cr_, text.c_str(), &ext);
      for (double side : {-1.0, 1.0}) {
        cairo_save(cr_);
        const double gx = side < 0 ? l_.area.x - 2.2 : l_.area.x + l_.area.w + 2.2 + kFigureFontMm;
        cairo_translate(cr_, gx, ty + ext.x_advance / 2);
        cairo_rotate(cr_, -M_PI / 2);
        cairo_move_to(cr_, 0, 0);
        cairo_show_text(cr_, text.c_str());
        cairo_restore(cr_);
      }
    }
  }

  void north_arrow() {
    const double cx = l_.band.x + 12, top = l_.band.y + 4, h = 18;
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_move_to(cr_, cx, top + 4);
    cairo_line_to(cr_, cx + 4, top + h);
    cairo_line_to(cr_, cx, top + h - 4);
    cairo_close_path(cr_);
    cairo_fill(cr_);
    cairo_move_to(cr_, cx, top + 4);
    cairo_line_to(cr_, cx - 4, top + h);
    cairo_line_to(cr_, cx, top + h - 4);
    cairo_close_path(cr_);
    cairo_set_line_width(cr_, 0.3);
    cairo_stroke(cr_);
    cairo_set_font_size(cr_, 3.5);
    cairo_text_extents_t ext;
    cairo_text_extents(cr_, "N", &ext);
    cairo_move_to(cr_, cx - ext.x_advance / 2, top + 3);
    cairo_show_text(cr_, "N");
  }

  void scale_bar() {
    // Four equal parts of a round length about a fifth of the plan's width.
    const double part = nice_step_below(l_.area.w * 0.2 * l_.scale / 1000.0 / 4);
    const double part_mm = part * 1000.0 / l_.scale;
    const double x0 = l_.band.x + 30, y0 = l_.band.y + 12, h = 2.2;
    cairo_set_line_width(cr_, 0.25);
    for (int i = 0; i < 4; ++i) {
      cairo_rectangle(cr_, x0 + i * part_mm, y0, part_mm, h);
      if (i % 2 == 0) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_fill_preserve(cr_);
      }
      cairo_set_source_rgb(cr_, 0, 0, 0);
      cairo_stroke(cr_);
    }
    cairo_set_font_size(cr_, kFigureFontMm);
    const int decimals = decimals_for(part);
    for (int i = 0; i <= 4; i += 2) {
      const std::string text = fixed(i * part, decimals) + (i == 4 ? " m" : "");
      cairo_move_to(cr_, x0 + i * part_mm - 0.6, y0 + h + 3);
      cairo_show_text(cr_, text.c_str());
    }
    const std::string scale = "1:" + scale_text(std::round(l_.scale)) +
                              (l_.fitted ? " (fitted to " : " on ") + paper_name(options_.paper) + ")";
    cairo_move_to(cr_, x0, y0 - 2.5);
    cairo_show_text(cr_, l_.fitted ? scale.c_str() : scale.substr(0, scale.find(' ')).c_str());
  }

  void title_block() {
    const Extents e = plan_extents(plan_);
    const double w = 105, bx = l_.band.x + l_.band.w - w, by = l_.band.y;
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, 0.35);
    cairo_rectangle(cr_, bx, by, w, l_.band.h);
    cairo_stroke(cr_);
    cairo_set_font_size(cr_, 4.2);
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_move_to(cr_, bx + 3, by + 6.5);
    cairo_show_text(cr_, plan_.title.c_str());
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, kFigureFontMm);
    const std::string sheet = l_.sheets.size() > 1
        ? "Sheet " + std::to_string(s_.row * l_.columns + s_.column + 1) + " of " +
              std::to_string(l_.sheets.size()) + " (row " + std::to_string(s_.row + 1) +
              ", column " + std::to_string(s_.column + 1) + ")"
        : "Sheet 1 of 1";
    const std::string lines[] = {
        "Date " + options_.date + "    Points " + std::to_string(plan_.points.size()) +
            "    Stations " + std::to_string(plan_.stations.size()),
        "N " + fixed(e.min_northing, 3) + " to " + fixed(e.max_northing, 3),
        "E " + fixed(e.min_easting, 3) + " to " + fixed(e.max_easting, 3),
        "Scale 1:" + scale_text(std::round(l_.scale)) + "  " + paper_name(options_.paper) + "  " + sheet};
    double ty = by + 11.5;
    for (const std::string& line : lines) {
      cairo_move_to(cr_, bx + 3, ty);
      cairo_show_text(cr_, line.c_str());
      ty += 4.2;
    }
  }

  cairo_t* cr_;
  const Plan& plan_;
  const PlotOptions& options_;
  const SheetLayout& l_;
  const Sheet& s_;
};

void check(cairo_status_t status, const fs::path& out) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw companion::FileError("cannot write " + out.string() + ": " + cairo_status_to_string(status));
}

}  // namespace

SheetLayout draw_plan(const Plan& plan, const PlotOptions& options, PlotFormat format,
                      const fs::path& out) {
  const SheetLayout layout =
      lay_out_sheets(plan_extents(plan), options.paper, options.scale,
                     format == PlotFormat::pdf ? kMaxPdfSheets : 1);
  write_beside(out, [&](const fs::path& temporary) {
    const double w_pt = layout.page_w_mm * kPointsPerMm, h_pt = layout.page_h_mm * kPointsPerMm;
    Surface surface;
    double units = kPointsPerMm;
    if (format == PlotFormat::pdf) {
      surface.reset(cairo_pdf_surface_create(temporary.c_str(), w_pt, h_pt));
    } else if (format == PlotFormat::svg) {
      surface.reset(cairo_svg_surface_create(temporary.c_str(), w_pt, h_pt));
    } else {
      units = options.dpi / 25.4;
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                               static_cast<int>(std::lround(layout.page_w_mm * units)),
                                               static_cast<int>(std::lround(layout.page_h_mm * units))));
    }
    check(cairo_surface_status(surface.get()), out);
    {
      Context cr(cairo_create(surface.get()));
      cairo_scale(cr.get(), units, units);
      for (const Sheet& sheet : layout.sheets) {
        SheetPainter(cr.get(), plan, options, layout, sheet).paint();
        if (format == PlotFormat::pdf) cairo_show_page(cr.get());
      }
      check(cairo_status(cr.get()), out);
    }
    if (format == PlotFormat::png) {
      check(cairo_surface_write_to_png(surface.get(), temporary.c_str()), out);
    }
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()), out);
  });
  return layout;
}

}  // namespace survey::companion
