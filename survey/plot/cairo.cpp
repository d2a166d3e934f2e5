#include "survey/plot/cairo.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/cp437.h"
#include "survey/io/files.h"
#include "survey/plot/labels.h"

namespace survey::companion {

namespace fs = std::filesystem;

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kLabelFontMm = 1.9;
constexpr double kFigureFontMm = 2.2;
constexpr double kStationMm = 3.2;
constexpr double kRayMm = 0.3;  // the width of a ray's dashes
constexpr double kRoRingMm = 1.4;
const char* const kFont = "DejaVu Sans";

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

void set_colour(cairo_t* cr, Colour c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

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

std::string fixed(double value, int decimals) { return fixed_text(value, decimals); }

// Decimals that tell grid figures `step` apart.
int decimals_for(double step) {
  return step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
}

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

bool filled(Symbol s) {
  return s == Symbol::dot || s == Symbol::circle || s == Symbol::square || s == Symbol::triangle ||
         s == Symbol::diamond;
}

// The symbols of a code added to the path, filled or stroked in its colour.
void finish_symbols(cairo_t* cr, const CodeStyle& style) {
  set_colour(cr, style.colour);
  cairo_set_line_width(cr, 0.25);
  if (filled(style.symbol))
    cairo_fill(cr);
  else
    cairo_stroke(cr);
}

// Text of the suite's files (code page 437) as cairo takes it.
void show_cp437(cairo_t* cr, std::string_view cp437) {
  cairo_show_text(cr, cp437_to_utf8(cp437).c_str());
}
void show(cairo_t* cr, const std::string& utf8) { cairo_show_text(cr, utf8.c_str()); }

double text_width(cairo_t* cr, const std::string& utf8) {
  cairo_text_extents_t ext;
  cairo_text_extents(cr, utf8.c_str(), &ext);
  return ext.x_advance;
}

// `utf8` cut at a character's end so that it is at most `width` mm wide.
std::string fitted_text(cairo_t* cr, std::string utf8, double width) {
  while (!utf8.empty() && text_width(cr, utf8) > width) {
    utf8.pop_back();
    while (!utf8.empty() && (static_cast<unsigned char>(utf8.back()) & 0xC0) == 0x80)
      utf8.pop_back();
  }
  return utf8;
}

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Lines of a code gathered into one path, stroked a batch at a time: a
// stroke per line is slow with many, and a PDF keeps a record of each.
class LineBatches {
 public:
  LineBatches(cairo_t* cr, const StyleTable& styles) : cr_(cr), styles_(styles) {
    // A corner closer to the one before than a printer draws apart (or,
    // on a picture, than half a pixel) adds nothing to the sheet: at a
    // small scale most of a big plan's are.
    if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) {
      double half_pixel = 0.5, zero = 0;
      cairo_device_to_user_distance(cr, &half_pixel, &zero);
      unseen_mm_ = std::max(unseen_mm_, std::fabs(half_pixel));
    }
  }
  template <typename Place>
  void add(std::uint8_t code, std::span<const PlanPoint> points, Place place) {
    Batch& b = batches_[code];
    b.starts.push_back(static_cast<std::uint32_t>(b.xy.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto [x, y] = place(points[i]);
      const std::size_t held = b.xy.size() - b.starts.back();
      if (held >= 2 && i + 1 < points.size() && std::fabs(x - b.xy[b.xy.size() - 2]) < unseen_mm_ &&
          std::fabs(y - b.xy.back()) < unseen_mm_)
        continue;
      b.xy.push_back(x);
      b.xy.push_back(y);
    }
    if (b.xy.size() >= kPointsPerBatch * 2) flush(code);
  }
  void flush_all() {
    for (int code = 0; code < 100; ++code) flush(code);
  }

 private:
  static constexpr std::size_t kPointsPerBatch = 4096;
  struct Batch {
    std::vector<double> xy;
    std::vector<std::uint32_t> starts;
  };
  void flush(int code) {
    Batch& b = batches_[code];
    if (b.starts.empty()) return;
    b.starts.push_back(static_cast<std::uint32_t>(b.xy.size()));
    for (std::size_t l = 0; l + 1 < b.starts.size(); ++l) {
      cairo_move_to(cr_, b.xy[b.starts[l]], b.xy[b.starts[l] + 1]);
      for (std::size_t i = b.starts[l] + 2; i < b.starts[l + 1]; i += 2)
        cairo_line_to(cr_, b.xy[i], b.xy[i + 1]);
    }
    set_colour(cr_, styles_[code].colour);
    cairo_stroke(cr_);
    b.xy.clear();
    b.starts.clear();
  }
  cairo_t* cr_;
  const StyleTable& styles_;
  double unseen_mm_ = 0.02;
  std::array<Batch, 100> batches_;
};

// The symbols as the glyphs of a font of their own (glyph i the Symbol
// of that number, glyph 8 a special point's ring), each one em across and
// wholly filled: a PDF or SVG then holds each symbol once and each point as
// a glyph's place, a few figures, instead of its whole outline.
constexpr unsigned long kRingGlyph = 8;

// A bar of half-width t from (x0, y0) to (x1, y1), added to the path.
void add_bar(cairo_t* cr, double x0, double y0, double x1, double y1, double t) {
  const double length = std::hypot(x1 - x0, y1 - y0);
  const double nx = -(y1 - y0) / length * t, ny = (x1 - x0) / length * t;
  cairo_move_to(cr, x0 + nx, y0 + ny);
  cairo_line_to(cr, x1 + nx, y1 + ny);
  cairo_line_to(cr, x1 - nx, y1 - ny);
  cairo_line_to(cr, x0 - nx, y0 - ny);
  cairo_close_path(cr);
}

cairo_status_t render_symbol_glyph(cairo_scaled_font_t*, unsigned long glyph, cairo_t* cr,
                                   cairo_text_extents_t* extents) {
  // A symbol's strokes are 0.25 mm wide at its default size of 1.6 mm.
  constexpr double t = 0.25 / 1.6 / 2;
  const double r = 0.5;
  if (glyph == kRingGlyph) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 0.85 + 0.2 / 1.6 / 2, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, 0, 0, 0.85 - 0.2 / 1.6 / 2, 2 * M_PI, 0);
  } else {
    const Symbol symbol = static_cast<Symbol>(glyph);
    switch (symbol) {
      case Symbol::cross:
        add_bar(cr, -r * 0.8, -r * 0.8, r * 0.8, r * 0.8, t);
        add_bar(cr, -r * 0.8, r * 0.8, r * 0.8, -r * 0.8, t);
        break;
      case Symbol::plus:
        add_bar(cr, -r, 0, r, 0, t);
        add_bar(cr, 0, -r, 0, r, t);
        break;
      case Symbol::star:
        for (int i = 0; i < 3; ++i) {
          const double a = i * M_PI / 3;
          add_bar(cr, -r * std::sin(a), -r * std::cos(a), r * std::sin(a), r * std::cos(a), t);
        }
        break;
      default:
        add_symbol(cr, symbol, 0, 0, 1);
    }
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  *extents = {-1, -1, 2, 2, 0, 0};
  return CAIRO_STATUS_SUCCESS;
}

cairo_font_face_t* symbol_font() {
  static cairo_font_face_t* const face = [] {
    cairo_font_face_t* f = cairo_user_font_face_create();
    cairo_user_font_face_set_render_glyph_func(f, render_symbol_glyph);
    return f;
  }();
  return face;
}

// The symbols of a code drawn a batch at a time: in a PDF or SVG as the
// glyphs of the symbol font, a batch a call; on a picture (PNG) each code's
// symbol is drawn once and then stamped at each point, many times faster
// than filling it anew, the same within half a pixel.
class SymbolBatches {
 public:
  SymbolBatches(cairo_t* cr, const StyleTable& styles, double scale_mm, const Rect& clip)
      : cr_(cr), styles_(styles), scale_mm_(scale_mm) {
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(target) == CAIRO_FORMAT_RGB24) {
      image_ = target;
      cairo_surface_flush(image_);
      double x0 = clip.x, y0 = clip.y, x1 = clip.x + clip.w, y1 = clip.y + clip.h;
      cairo_user_to_device(cr, &x0, &y0);
      cairo_user_to_device(cr, &x1, &y1);
      clip_x0_ = std::max(0L, std::lround(x0));
      clip_y0_ = std::max(0L, std::lround(y0));
      clip_x1_ = std::min<long>(cairo_image_surface_get_width(image_), std::lround(x1));
      clip_y1_ = std::min<long>(cairo_image_surface_get_height(image_), std::lround(y1));
    }
  }
  void add(std::uint8_t code, double x, double y) { add_mark(code, x, y); }
  // A special point's ring, as large as its symbol.
  void ring(std::uint8_t code, double x, double y) { add_mark(code + 100, x, y); }
  void flush_all() {
    for (int mark = 0; mark < 200; ++mark) flush(mark);
    if (image_) cairo_surface_mark_dirty(image_);
  }

 private:
  static constexpr std::size_t kPerBatch = 1024;
  // Marks 0 to 99: the symbols of the codes; 100 to 199: their rings.
  void add_mark(int mark, double x, double y) {
    if (image_) return stamp(mark, x, y);
    std::vector<double>& b = batches_[mark];
    b.push_back(x);
    b.push_back(y);
    if (b.size() >= kPerBatch * 2) flush(mark);
  }
  void flush(int mark) {
    std::vector<double>& b = batches_[mark];
    if (b.empty()) return;
    const CodeStyle& style = styles_[mark % 100];
    const double size = style.size_mm * scale_mm_;
    if (mark < 100)
      glyphs(b, static_cast<unsigned long>(style.symbol), size, style.colour);
    else
      glyphs(b, kRingGlyph, size, {0, 0, 0});
    b.clear();
  }
  void glyphs(const std::vector<double>& xy, unsigned long glyph, double size, Colour colour) {
    glyph_list_.clear();
    for (std::size_t i = 0; i < xy.size(); i += 2) glyph_list_.push_back({glyph, xy[i], xy[i + 1]});
    cairo_save(cr_);
    cairo_set_font_face(cr_, symbol_font());
    cairo_set_font_size(cr_, size);
    set_colour(cr_, colour);
    cairo_show_glyphs(cr_, glyph_list_.data(), static_cast<int>(glyph_list_.size()));
    cairo_restore(cr_);
  }

  // A code's symbol drawn once, centred on its middle pixel's centre.
  struct Stamp {
    int side = 0;
    std::vector<std::uint32_t> pixels;  // premultiplied ARGB
  };
  const Stamp& stamp_of(int code) {
    Stamp& st = stamps_[code];
    if (st.side) return st;
    double unit = 1, zero = 0;
    cairo_user_to_device_distance(cr_, &unit, &zero);
    // Codes 100 to 199: the rings of special points.
    const bool ring = code >= 100;
    const CodeStyle& style = styles_[code % 100];
    const double size = style.size_mm * scale_mm_ * (ring ? 1.7 : 1);
    st.side = 2 * static_cast<int>(std::ceil(size * unit / 2 + 1)) + 1;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, st.side, st.side);
    cairo_t* c = cairo_create(surface);
    cairo_translate(c, st.side / 2.0, st.side / 2.0);
    cairo_scale(c, unit, unit);
    if (ring) {
      cairo_arc(c, 0, 0, size / 2, 0, 2 * M_PI);
      cairo_set_source_rgb(c, 0, 0, 0);
      cairo_set_line_width(c, 0.2);
      cairo_stroke(c);
    } else {
      add_symbol(c, style.symbol, 0, 0, size);
      finish_symbols(c, style);
    }
    cairo_destroy(c);
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    st.pixels.resize(static_cast<std::size_t>(st.side) * st.side);
    for (int y = 0; y < st.side; ++y)
      std::memcpy(&st.pixels[static_cast<std::size_t>(y) * st.side], data + y * stride,
                  st.side * 4);
    cairo_surface_destroy(surface);
    return st;
  }
  void stamp(int code, double x, double y) {
    const Stamp& st = stamp_of(code);
    cairo_user_to_device(cr_, &x, &y);
    const long ox = std::lround(x - st.side / 2.0), oy = std::lround(y - st.side / 2.0);
    const int stride = cairo_image_surface_get_stride(image_);
    unsigned char* data = cairo_image_surface_get_data(image_);
    for (int sy = 0; sy < st.side; ++sy) {
      const long py = oy + sy;
      if (py < clip_y0_ || py >= clip_y1_) continue;
      auto* row = reinterpret_cast<std::uint32_t*>(data + py * stride);
      const std::uint32_t* src = &st.pixels[static_cast<std::size_t>(sy) * st.side];
      for (int sx = 0; sx < st.side; ++sx) {
        const long px = ox + sx;
        const std::uint32_t s = src[sx];
        const std::uint32_t a = s >> 24;
        if (a == 0 || px < clip_x0_ || px >= clip_x1_) continue;
        if (a == 255) {
          row[px] = s;
          continue;
        }
        const std::uint32_t d = row[px], keep = 255 - a;
        auto blend = [&](int shift) {
          return (((s >> shift) & 255) + (((d >> shift) & 255) * keep + 127) / 255) << shift;
        };
        row[px] = 0xFF000000u | blend(16) | blend(8) | blend(0);
      }
    }
  }

  cairo_t* cr_;
  const StyleTable& styles_;
  double scale_mm_;
  std::array<std::vector<double>, 200> batches_;
  std::vector<cairo_glyph_t> glyph_list_;
  cairo_surface_t* image_ = nullptr;
  long clip_x0_ = 0, clip_y0_ = 0, clip_x1_ = 0, clip_y1_ = 0;
  std::array<Stamp, 200> stamps_;
};

// What every sheet of one plot shares.
struct Drawing {
  const PlanFile& file;
  const PlotOptions& options;
  const SheetLayout& layout;  // the sheets
  std::vector<int> codes;     // the codes that appear, in order
  bool index = false;         // a PDF with an index sheet
  long labels_left_out = 0;
};

class SheetPainter {
 public:
  // `sheet` of `layout`; an index sheet draws the outlines of the
  // drawing's sheets over the plan.
  SheetPainter(cairo_t* cr, Drawing& drawing, const SheetLayout& layout, const Sheet& sheet,
               bool index_sheet)
      : cr_(cr),
        d_(drawing),
        plan_(drawing.file.summary()),
        options_(drawing.options),
        l_(layout),
        s_(sheet),
        index_(index_sheet) {}

  void paint() {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_save(cr_);
    cairo_rectangle(cr_, l_.area.x, l_.area.y, l_.area.w, l_.area.h);
    cairo_clip(cr_);
    grid_lines();
    std::optional<LabelPlacer> placer;
    const bool labelled = options_.labels.any() && !index_;
    if (labelled) {
      cairo_set_font_size(cr_, kLabelFontMm);
      placer.emplace(l_.area, kLabelFontMm, label_advances());
      occupy_furniture(*placer);
    }
    lines(placer ? &*placer : nullptr);
    rays();
    points(placer ? &*placer : nullptr);
    stations();
    if (index_) sheet_outlines();
    cairo_restore(cr_);
    frame_and_ticks();
    if (!index_) neighbours();
    north_arrow();
    scale_bar();
    legend();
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
  // What a point's mark covers: its symbol, or a special point's ring.
  double marked_size(const PlanPoint& p) const {
    const double size = options_.styles[p.code].size_mm;
    return p.special ? size * 1.7 + 0.2 : size;
  }
  // Symbols on the index sheet are small.
  double symbol_scale() const { return index_ ? 0.5 : 1.0; }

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

  bool is_station(const std::string& name) const {
    for (const PlanStation& st : plan_.stations)
      if (st.name == name) return true;
    return false;
  }

  // The advance of each byte of code page 437 in the label font, for
  // measuring labels without asking cairo for each (its toy text has no
  // kerning).
  std::array<double, 256> label_advances() const {
    std::array<double, 256> advances{};
    for (int c = 32; c < 256; ++c) {
      const char byte = static_cast<char>(c);
      advances[c] = text_width(cr_, cp437_to_utf8(std::string_view(&byte, 1)));
    }
    return advances;
  }

  // The rays on the page, which a station's name keeps clear of.
  std::vector<Stroke> ray_strokes() const {
    std::vector<Stroke> strokes;
    for (const PlanStation& st : plan_.stations)
      if (const auto ray = ray_of(st, 25 * l_.scale / 1000.0))
        strokes.push_back({x(ray->e0), y(ray->n0), x(ray->e1), y(ray->n1)});
    return strokes;
  }
  // A station's name beside its triangle, at a corner that no ray crosses;
  // with the width of its text at the figures' font.
  std::pair<LabelPlace, double> station_name(const PlanStation& st, double size,
                                             const std::vector<Stroke>& rays) {
    cairo_save(cr_);
    cairo_set_font_size(cr_, kFigureFontMm);
    const double width = text_width(cr_, cp437_to_utf8(st.name));
    cairo_restore(cr_);
    return {station_name_place(x(st.easting), y(st.northing), size / 2, width, kFigureFontMm, rays,
                               kRayMm),
            width};
  }

  // What labels keep clear of besides points and lines: stations, their
  // names, rays and ROs, and the neighbouring sheets' numbers.
  void occupy_furniture(LabelPlacer& placer) {
    const std::vector<Stroke> rays = ray_strokes();
    for (const PlanStation& st : plan_.stations) {
      placer.occupy_symbol(x(st.easting), y(st.northing), kStationMm);
      const auto [name, width] = station_name(st, kStationMm, rays);
      placer.occupy_box(name.x, name.baseline - 0.86 * kFigureFontMm, name.x + width,
                        name.baseline + 0.14 * kFigureFontMm);
      if (const auto ray = ray_of(st, 25 * l_.scale / 1000.0))
        placer.occupy_segment(x(ray->e0), y(ray->n0), x(ray->e1), y(ray->n1), kRayMm + 2 * 0.8);
      if (st.ro_northing) {
        placer.occupy_symbol(x(*st.ro_easting), y(*st.ro_northing), 2 * kRoRingMm + 0.4);
        if (!is_station(st.ro_name))
          placer.occupy_text(x(*st.ro_easting) + kRoRingMm + 0.6, y(*st.ro_northing), st.ro_name);
      }
    }
    for (const Rect& r : neighbour_boxes()) placer.occupy_box(r.x, r.y, r.x + r.w, r.y + r.h);
  }

  // Lines whose ground comes near the sheet, with the label cells they
  // cross; with the points' symbols' cells marked on the same walk.
  void lines(LabelPlacer* placer) {
    cairo_set_line_width(cr_, index_ ? 0.25 : 0.35);
    // Bevelled corners: at a line's width on paper they look as round ones
    // do, and cost cairo far less to draw.
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL);
    LineBatches batches(cr_, options_.styles);
    const double m = 5 * l_.scale / 1000.0;
    const Sheet wide{
        0, 0, 0, s_.min_easting - m, s_.max_northing + m, s_.max_easting + m, s_.min_northing - m};
    auto place = [&](const PlanPoint& p) {
      return std::pair<double, double>{x(p.easting), y(p.northing)};
    };
    d_.file.walk(
        [&](const PlanPoint& p) {
          if (placer && on_sheet(p.northing, p.easting))
            placer->occupy_symbol(x(p.easting), y(p.northing), marked_size(p));
        },
        [&](std::uint8_t code, std::span<const PlanPoint> points) {
          bool near = false;
          for (std::size_t i = 0; i + 1 < points.size() && !near; ++i)
            near = sheet_holds(wide, points[i].easting, points[i].northing, points[i + 1].easting,
                               points[i + 1].northing);
          if (!near) return;
          batches.add(code, points, place);
          if (placer)
            for (std::size_t i = 0; i + 1 < points.size(); ++i)
              placer->occupy_segment(x(points[i].easting), y(points[i].northing),
                                     x(points[i + 1].easting), y(points[i + 1].northing), 0.35);
        });
    batches.flush_all();
  }

  void rays() {
    const double dashes[] = {2.0, 1.0};
    cairo_set_line_width(cr_, kRayMm);
    cairo_set_font_size(cr_, kFigureFontMm);
    for (const PlanStation& st : plan_.stations) {
      const auto ray = ray_of(st, 25 * l_.scale / 1000.0);
      if (!ray) continue;
      cairo_set_source_rgb(cr_, 0.1, 0.1, 0.1);
      cairo_set_dash(cr_, dashes, 2, 0);
      cairo_move_to(cr_, x(ray->e0), y(ray->n0));
      cairo_line_to(cr_, x(ray->e1), y(ray->n1));
      cairo_stroke(cr_);
      cairo_set_dash(cr_, nullptr, 0, 0);
      // An arrow head at the end, pointing along the ray.
      const double a = *st.ro_bearing;
      const double hx = x(ray->e1), hy = y(ray->n1), h = 2.0;
      cairo_move_to(cr_, hx, hy);
      cairo_line_to(cr_, hx - h * std::sin(a - 0.4), hy + h * std::cos(a - 0.4));
      cairo_line_to(cr_, hx - h * std::sin(a + 0.4), hy + h * std::cos(a + 0.4));
      cairo_close_path(cr_);
      cairo_fill(cr_);
      if (st.ro_northing) {
        // The RO ringed, and named unless it is a station of the job.
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, x(*st.ro_easting), y(*st.ro_northing), kRoRingMm, 0, 2 * M_PI);
        cairo_stroke(cr_);
        if (!is_station(st.ro_name) && !index_) {
          cairo_move_to(cr_, x(*st.ro_easting) + kRoRingMm + 0.6,
                        y(*st.ro_northing) + kFigureFontMm * 0.4);
          show_cp437(cr_, st.ro_name);
        }
      }
    }
  }

  // The points' symbols, and each one's label where the placer finds it
  // room: a label never covers a symbol, so that labels drawn between
  // batches of symbols are never overdrawn.
  void points(LabelPlacer* placer) {
    SymbolBatches batches(cr_, options_.styles, symbol_scale(), l_.area);
    cairo_set_font_size(cr_, kLabelFontMm);
    d_.file.walk(
        [&](const PlanPoint& p) {
          if (!on_sheet(p.northing, p.easting)) return;
          const double px = x(p.easting), py = y(p.northing);
          batches.add(p.code, px, py);
          if (p.special) batches.ring(p.code, px, py);
          if (!placer) return;
          const std::string text =
              companion::label_text(p.number, p.height, plan_.description(p.code), options_.labels);
          const auto place = placer->place(px, py, marked_size(p), text);
          if (!place) {
            // Only a point within the sheet's own ground counts.
            if (p.easting >= s_.min_easting && p.easting <= s_.max_easting &&
                p.northing >= s_.min_northing && p.northing <= s_.max_northing)
              ++left_out_;
            return;
          }
          cairo_set_source_rgb(cr_, 0.12, 0.12, 0.12);
          cairo_move_to(cr_, place->x, place->baseline);
          show_cp437(cr_, text);
        },
        [](std::uint8_t, std::span<const PlanPoint>) {});
    batches.flush_all();
    d_.labels_left_out += left_out_;
  }

  void stations() {
    cairo_set_font_size(cr_, kFigureFontMm);
    const double size = index_ ? kStationMm * 0.6 : kStationMm;
    const std::vector<Stroke> rays = index_ ? std::vector<Stroke>{} : ray_strokes();
    for (const PlanStation& st : plan_.stations) {
      const double sx = x(st.easting), sy = y(st.northing), r = size / 2;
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
      if (index_) continue;
      const LabelPlace name = station_name(st, size, rays).first;
      cairo_move_to(cr_, name.x, name.baseline);
      show_cp437(cr_, st.name);
    }
  }

  // On the index sheet: each sheet's outline and number.
  void sheet_outlines() {
    cairo_set_line_width(cr_, 0.4);
    for (const Sheet& sheet : d_.layout.sheets) {
      const double x0 = x(sheet.min_easting), y0 = y(sheet.max_northing);
      const double w = x(sheet.max_easting) - x0, h = y(sheet.min_northing) - y0;
      cairo_set_source_rgb(cr_, 0.72, 0.1, 0.1);
      cairo_rectangle(cr_, x0, y0, w, h);
      cairo_stroke(cr_);
      const std::string number = std::to_string(sheet.number);
      cairo_set_font_size(cr_, std::clamp(std::min(w, h) * 0.3, 3.0, 14.0));
      cairo_text_extents_t ext;
      cairo_text_extents(cr_, number.c_str(), &ext);
      cairo_move_to(cr_, x0 + w / 2 - ext.x_advance / 2, y0 + h / 2 + ext.height / 2);
      show(cr_, number);
    }
  }

  // The neighbouring sheets' numbers, in a box at the middle of each edge
  // that has a neighbour: north, south, west and east.
  struct Neighbour {
    const Sheet* sheet;
    Rect box;
    int side;  // 0 north, 1 south, 2 west, 3 east
  };
  std::vector<Neighbour> neighbour_list() const {
    std::vector<Neighbour> list;
    if (index_) return list;
    const double w = 20, h = kFigureFontMm + 1.2;
    const Rect& a = l_.area;
    const std::array<std::array<int, 2>, 4> steps = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
    const std::array<Rect, 4> boxes = {{{a.x + a.w / 2 - w / 2, a.y, w, h},
                                        {a.x + a.w / 2 - w / 2, a.y + a.h - h, w, h},
                                        {a.x, a.y + a.h / 2 - w / 2, h, w},
                                        {a.x + a.w - h, a.y + a.h / 2 - w / 2, h, w}}};
    for (int side = 0; side < 4; ++side)
      if (const Sheet* n = d_.layout.at(s_.row + steps[side][0], s_.column + steps[side][1]))
        list.push_back({n, boxes[side], side});
    return list;
  }
  std::vector<Rect> neighbour_boxes() const {
    std::vector<Rect> boxes;
    for (const Neighbour& n : neighbour_list()) boxes.push_back(n.box);
    return boxes;
  }

  void neighbours() {
    cairo_set_font_size(cr_, kFigureFontMm);
    // Arrows towards the neighbour: up and down on the west and east edges,
    // whose text is turned a quarter left, point west and east.
    static const char* const kArrows[4] = {"\u25B2 ", "\u25BC ", "\u25B2 ", "\u25BC "};
    for (const Neighbour& n : neighbour_list()) {
      cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_rectangle(cr_, n.box.x, n.box.y, n.box.w, n.box.h);
      cairo_fill_preserve(cr_);
      cairo_set_source_rgb(cr_, 0, 0, 0);
      cairo_set_line_width(cr_, 0.2);
      cairo_stroke(cr_);
      const std::string text = kArrows[n.side] + ("Sheet " + std::to_string(n.sheet->number));
      const double tw = text_width(cr_, text);
      cairo_save(cr_);
      if (n.side < 2) {
        cairo_move_to(cr_, n.box.x + n.box.w / 2 - tw / 2, n.box.y + n.box.h - 0.8);
      } else {
        // Read from below, as the northings' figures are.
        cairo_translate(cr_, n.box.x + n.box.w - 0.8, n.box.y + n.box.h / 2 + tw / 2);
        cairo_rotate(cr_, -M_PI / 2);
        cairo_move_to(cr_, 0, 0);
      }
      show(cr_, text);
      cairo_restore(cr_);
    }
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

  // The band below the plan, left to right: the north arrow, the scale
  // bar, the legend, the title block.
  double arrow_x() const { return l_.band.x + 9; }
  double bar_x() const { return l_.band.x + 20; }
  double bar_mm() const { return std::min(l_.area.w * 0.2, 60.0); }
  double legend_x() const { return bar_x() + bar_mm() + 12; }
  double title_w() const { return std::min(112.0, l_.band.w * 0.5); }
  double title_x() const { return l_.band.x + l_.band.w - title_w(); }

  void north_arrow() {
    const double cx = arrow_x(), top = l_.band.y + 4, h = 20;
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_move_to(cr_, cx, top + 4);
    cairo_line_to(cr_, cx + 3.5, top + h);
    cairo_line_to(cr_, cx, top + h - 4);
    cairo_close_path(cr_);
    cairo_fill(cr_);
    cairo_move_to(cr_, cx, top + 4);
    cairo_line_to(cr_, cx - 3.5, top + h);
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
    // Four equal parts of a round length.
    const double part = nice_step_below(bar_mm() * l_.scale / 1000.0 / 4);
    const double part_mm = part * 1000.0 / l_.scale;
    const double x0 = bar_x(), y0 = l_.band.y + 13, h = 2.2;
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
    const std::string scale =
        "1:" + scale_text(l_.scale) + " on " + paper_name(options_.sheets.paper);
    cairo_move_to(cr_, x0, y0 - 2.5);
    show(cr_, scale);
  }

  // The codes that appear, a row each (symbol, code, description), in as
  // many columns as the band holds; on the index sheet all of them in a
  // box at the top right of the plan when the band has no room.
  static constexpr double kLegendRowMm = 3.1;
  static constexpr double kLegendColumnMm = 38;
  int legend_rows() const { return static_cast<int>((l_.band.h - 4) / kLegendRowMm); }
  int legend_columns(double width) const {
    return std::max(0, static_cast<int>(width / kLegendColumnMm));
  }

  void legend() {
    const double width = title_x() - 3 - legend_x();
    const int rows = legend_rows(), columns = legend_columns(width);
    const std::size_t room = static_cast<std::size_t>(rows) * columns;
    const std::vector<int>& codes = d_.codes;
    cairo_set_font_size(cr_, kFigureFontMm);
    if (codes.size() <= room) {
      legend_entries(legend_x(), l_.band.y + 4, rows, codes.size());
      return;
    }
    if (index_) {
      // In a box over the plan's top right corner.
      const int box_rows = std::max(1, static_cast<int>((l_.area.h - 6) / kLegendRowMm));
      const int box_columns = static_cast<int>((codes.size() + box_rows - 1) / box_rows);
      const double w = box_columns * kLegendColumnMm + 2;
      const double h = std::min<std::size_t>(codes.size(), box_rows) * kLegendRowMm + 3;
      const double bx = l_.area.x + l_.area.w - w - 1, by = l_.area.y + 1;
      cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_rectangle(cr_, bx, by, w, h);
      cairo_fill_preserve(cr_);
      cairo_set_source_rgb(cr_, 0, 0, 0);
      cairo_set_line_width(cr_, 0.25);
      cairo_stroke(cr_);
      legend_entries(bx + 1, by + 2, box_rows, codes.size());
      return;
    }
    const bool elsewhere = d_.index;
    const std::size_t shown = room == 0 ? 0 : room - 1;
    legend_entries(legend_x(), l_.band.y + 4, rows, shown);
    const std::string note = elsewhere ? "Legend: see the index sheet"
                                       : "and " + plural(static_cast<long>(codes.size() - shown),
                                                         "more code", "more codes");
    const double nx = columns ? legend_x() + (shown / rows) * kLegendColumnMm : legend_x();
    const double ny = l_.band.y + 4 + (columns ? (shown % rows) : 0) * kLegendRowMm + kFigureFontMm;
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_move_to(cr_, nx, ny);
    show(cr_, fitted_text(cr_, note, std::max(width, 30.0)));
  }

  void legend_entries(double x0, double y0, int rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const int code = d_.codes[i];
      const CodeStyle& style = options_.styles[code];
      const double ex = x0 + static_cast<double>(i / rows) * kLegendColumnMm;
      const double ey = y0 + static_cast<double>(i % rows) * kLegendRowMm;
      add_symbol(cr_, style.symbol, ex + 1.5, ey + 1.2, std::min(style.size_mm, 2.4));
      finish_symbols(cr_, style);
      // A short line in the code's colour beside the symbol.
      cairo_move_to(cr_, ex + 3.5, ey + 1.2);
      cairo_line_to(cr_, ex + 6.5, ey + 1.2);
      cairo_set_line_width(cr_, 0.35);
      cairo_stroke(cr_);
      cairo_set_source_rgb(cr_, 0, 0, 0);
      std::string text = std::to_string(code) + " " + cp437_to_utf8(plan_.description(code));
      text = fitted_text(cr_, text, kLegendColumnMm - 8.5);
      cairo_move_to(cr_, ex + 7.5, ey + 2.0);
      show(cr_, text);
    }
  }

  void title_block() {
    const Extents& e = d_.file.extents();
    const double w = title_w(), bx = title_x(), by = l_.band.y;
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, 0.35);
    cairo_rectangle(cr_, bx, by, w, l_.band.h);
    cairo_stroke(cr_);
    const TitleFields& t = options_.title;
    const std::string title = t.project.empty() ? host_utf8(plan_.title) : t.project;
    cairo_set_font_size(cr_, 4.0);
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_move_to(cr_, bx + 2.5, by + 5.2);
    show(cr_, fitted_text(cr_, title, w - 5));
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, kFigureFontMm);
    std::vector<std::string> lines;
    if (!t.office.empty()) lines.push_back(t.office);
    std::string people;
    if (!t.surveyor.empty()) people = "Surveyor " + t.surveyor;
    if (!t.client.empty()) people += (people.empty() ? "" : "    ") + ("Client " + t.client);
    if (!people.empty()) lines.push_back(people);
    const CrsTitle& crs = options_.crs;
    lines.push_back(crs.name.empty()
                        ? "Coordinates: local grid (no CRS given)"
                        : "CRS " + crs.name + (crs.code.empty() ? "" : " (" + crs.code + ")"));
    const std::string unit = crs.unit.empty() || crs.unit == "metre" ? "metres" : crs.unit;
    lines.push_back("Units " + unit + "    Date " + options_.date);
    const std::string sheet =
        index_ ? "Index of " + plural(static_cast<long>(d_.layout.sheets.size()), "sheet", "sheets")
               : "Sheet " + std::to_string(s_.number) + " of " +
                     std::to_string(d_.layout.sheets.size());
    lines.push_back("Scale 1:" + scale_text(l_.scale) + " on " + paper_name(options_.sheets.paper) +
                    "    " + sheet);
    std::string counts = "Points " + std::to_string(plan_.point_count) + "    Stations " +
                         std::to_string(plan_.stations.size());
    if (!index_ && options_.labels.any())
      counts += "    Labels left out " + std::to_string(left_out_);
    lines.push_back(counts);
    lines.push_back("N " + fixed(e.min_northing, 3) + " to " + fixed(e.max_northing, 3) + "   E " +
                    fixed(e.min_easting, 3) + " to " + fixed(e.max_easting, 3));
    const double step = std::min(3.1, (l_.band.h - 8.5) / static_cast<double>(lines.size()));
    double ty = by + 9.3;
    for (const std::string& line : lines) {
      cairo_move_to(cr_, bx + 2.5, ty);
      show(cr_, fitted_text(cr_, line, w - 5));
      ty += step;
    }
  }

  cairo_t* cr_;
  Drawing& d_;
  const PlanSummary& plan_;
  const PlotOptions& options_;
  const SheetLayout& l_;
  const Sheet& s_;
  bool index_;
  long left_out_ = 0;
};

void check(cairo_status_t status, const fs::path& out) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw companion::FileError("cannot write " + out.string() + ": " +
                               cairo_status_to_string(status));
}

// The staged output file that cairo writes its surfaces into, keeping the
// file layer's own failure (a full disk, in the suite's words) to report
// instead of cairo's "error while writing to output stream".
struct CairoSink {
  companion::OutputFile file;
  std::exception_ptr failure;

  void check(cairo_status_t status, const fs::path& out) const {
    if (failure) std::rethrow_exception(failure);
    survey::companion::check(status, out);
  }
};

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<CairoSink*>(closure);
  if (sink->failure) return CAIRO_STATUS_WRITE_ERROR;
  try {
    sink->file.write(std::string_view(reinterpret_cast<const char*>(data), length));
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    sink->failure = std::current_exception();
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

}  // namespace

PlotResult draw_plan(const PlanFile& file, const PlotOptions& options, PlotFormat format,
                     StagedOutput& staging, const fs::path& out) {
  PlotResult result;
  const int max_sheets = format == PlotFormat::pdf ? kMaxPdfSheets : 1;
  SheetRequest request = options.sheets;
  request.max_sheets = max_sheets;
  result.layout = lay_out_sheets(file.extents(), request);
  SheetLayout& layout = result.layout;
  if (layout.sheets.size() > 1)
    keep_sheets(layout, sheets_holding(file, layout), max_sheets, options.sheets.paper);
  Drawing drawing{file, options, layout, {}};
  for (int code = 0; code < 100; ++code)
    if (file.summary().code_counts[code]) drawing.codes.push_back(code);
  // The index sheet: the whole plan fitted to one sheet of the paper.
  SheetLayout index_layout;
  drawing.index = format == PlotFormat::pdf && layout.sheets.size() > 1;
  if (drawing.index) index_layout = lay_out_index(layout, file.extents(), options.sheets);
  result.index = drawing.index;
  {
    CairoSink sink{companion::OutputFile(staging.layer(), staging.staged_destination()), nullptr};
    const double w_pt = layout.page_w_mm * kPointsPerMm, h_pt = layout.page_h_mm * kPointsPerMm;
    Surface surface;
    double units = kPointsPerMm;
    if (format == PlotFormat::pdf) {
      surface.reset(cairo_pdf_surface_create_for_stream(write_to, &sink, w_pt, h_pt));
    } else if (format == PlotFormat::svg) {
      surface.reset(cairo_svg_surface_create_for_stream(write_to, &sink, w_pt, h_pt));
    } else {
      units = options.dpi / 25.4;
      surface.reset(cairo_image_surface_create(
          CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(layout.page_w_mm * units)),
          static_cast<int>(std::lround(layout.page_h_mm * units))));
    }
    sink.check(cairo_surface_status(surface.get()), out);
    {
      Context cr(cairo_create(surface.get()));
      cairo_scale(cr.get(), units, units);
      if (drawing.index) {
        // The index sheet may be of the other orientation.
        cairo_pdf_surface_set_size(surface.get(), index_layout.page_w_mm * kPointsPerMm,
                                   index_layout.page_h_mm * kPointsPerMm);
        SheetPainter(cr.get(), drawing, index_layout, index_layout.sheets.front(), true).paint();
        cairo_show_page(cr.get());
        cairo_pdf_surface_set_size(surface.get(), w_pt, h_pt);
      }
      for (const Sheet& sheet : layout.sheets) {
        SheetPainter(cr.get(), drawing, layout, sheet, false).paint();
        if (format == PlotFormat::pdf) cairo_show_page(cr.get());
      }
      sink.check(cairo_status(cr.get()), out);
    }
    if (format == PlotFormat::png)
      sink.check(cairo_surface_write_to_png_stream(surface.get(), write_to, &sink), out);
    cairo_surface_finish(surface.get());
    sink.check(cairo_surface_status(surface.get()), out);
    sink.file.close();
  }
  result.labels_left_out = drawing.labels_left_out;
  return result;
}

}  // namespace survey::companion
