#include "survey/plot/labels.h"

#include <algorithm>
#include <cmath>

namespace survey::companion {

namespace {
constexpr double kCellMm = 0.4;
constexpr double kGapMm = 0.4;  // between a symbol and its label
}  // namespace

LabelPlacer::LabelPlacer(const Rect& area, double font_mm, const std::array<double, 256>& advances)
    : area_(area),
      font_mm_(font_mm),
      advances_(advances),
      columns_(std::max(1, static_cast<int>(std::ceil(area.w / kCellMm)))),
      rows_(std::max(1, static_cast<int>(std::ceil(area.h / kCellMm)))),
      taken_(static_cast<std::size_t>(columns_) * rows_, 0) {}

double LabelPlacer::text_width(std::string_view text) const {
  double w = 0;
  for (unsigned char c : text) w += advances_[c];
  return w;
}

std::optional<LabelPlacer::Box> LabelPlacer::cells(double x0, double y0, double x1,
                                                   double y1) const {
  const int cx0 = static_cast<int>(std::floor((x0 - area_.x) / kCellMm));
  const int cy0 = static_cast<int>(std::floor((y0 - area_.y) / kCellMm));
  const int cx1 = static_cast<int>(std::floor((x1 - area_.x) / kCellMm));
  const int cy1 = static_cast<int>(std::floor((y1 - area_.y) / kCellMm));
  if (cx1 < 0 || cy1 < 0 || cx0 >= columns_ || cy0 >= rows_) return std::nullopt;
  return Box{std::max(cx0, 0), std::max(cy0, 0), std::min(cx1, columns_ - 1),
             std::min(cy1, rows_ - 1)};
}

bool LabelPlacer::free(const Box& b) const {
  for (int y = b.y0; y <= b.y1; ++y) {
    const std::uint8_t* row = &taken_[static_cast<std::size_t>(y) * columns_];
    for (int x = b.x0; x <= b.x1; ++x)
      if (row[x]) return false;
  }
  return true;
}

void LabelPlacer::mark(const Box& b) {
  for (int y = b.y0; y <= b.y1; ++y)
    std::fill_n(&taken_[static_cast<std::size_t>(y) * columns_ + b.x0], b.x1 - b.x0 + 1, 1);
}

void LabelPlacer::occupy_symbol(double x, double y, double size_mm) {
  const double r = size_mm / 2;
  if (const auto b = cells(x - r, y - r, x + r, y + r)) mark(*b);
}

void LabelPlacer::occupy_text(double x, double y_centre, std::string_view text) {
  if (const auto b =
          cells(x, y_centre - font_mm_ / 2, x + text_width(text), y_centre + font_mm_ / 2))
    mark(*b);
}

void LabelPlacer::occupy_box(double x0, double y0, double x1, double y1) {
  if (const auto b = cells(x0, y0, x1, y1)) mark(*b);
}

void LabelPlacer::occupy_segment(double x0, double y0, double x1, double y1, double width_mm) {
  // Squares of the line's width, centred at steps of half a cell along it:
  // every cell the line's body touches is among theirs.
  const double r = width_mm / 2 + kCellMm / 2;
  const double length = std::hypot(x1 - x0, y1 - y0);
  if (!std::isfinite(length)) return;
  // A segment far longer than the area is cut to it first.
  const double reach = std::hypot(area_.w, area_.h) * 4;
  if (length > reach) {
    const auto t = clip_segment(x0, y0, x1, y1, area_.x - r, area_.y - r, area_.x + area_.w + r,
                                area_.y + area_.h + r);
    if (!t) return;
    const double dx = x1 - x0, dy = y1 - y0;
    occupy_segment(x0 + t->first * dx, y0 + t->first * dy, x0 + t->second * dx, y0 + t->second * dy,
                   width_mm);
    return;
  }
  const int steps = static_cast<int>(std::ceil(length / (kCellMm / 2)));
  for (int i = 0; i <= steps; ++i) {
    const double t = steps ? static_cast<double>(i) / steps : 0;
    const double x = x0 + t * (x1 - x0), y = y0 + t * (y1 - y0);
    if (const auto b = cells(x - r, y - r, x + r, y + r)) mark(*b);
  }
}

std::optional<LabelPlace> LabelPlacer::place(double x, double y, double size_mm,
                                             std::string_view text) {
  const double w = text_width(text), h = font_mm_;
  // Close to the symbol first; then, where lines and rays crowd it, a
  // little farther out.
  for (const double gap : {kGapMm, kGapMm + 1.2}) {
    const double r = size_mm / 2 + gap;
    // Top left corners of the label box, in the order tried.
    const std::array<std::array<double, 2>, 8> corners = {{{x + r, y - h / 2},
                                                           {x - r - w, y - h / 2},
                                                           {x - w / 2, y - r - h},
                                                           {x - w / 2, y + r},
                                                           {x + r * 0.7, y - r * 0.7 - h},
                                                           {x - r * 0.7 - w, y - r * 0.7 - h},
                                                           {x + r * 0.7, y + r * 0.7},
                                                           {x - r * 0.7 - w, y + r * 0.7}}};
    for (const auto& [left, top] : corners) {
      if (left < area_.x || top < area_.y || left + w > area_.x + area_.w ||
          top + h > area_.y + area_.h)
        continue;
      const auto b = cells(left, top, left + w, top + h);
      if (!b || !free(*b)) continue;
      mark(*b);
      // The digits' height is about 0.73 of the font size; the baseline sits
      // so that they fill the box.
      return LabelPlace{left, top + h * 0.86};
    }
  }
  return std::nullopt;
}

LabelPlace station_name_place(double x, double y, double r, double width, double font_mm,
                              const std::vector<Stroke>& rays, double stroke_mm) {
  const double gap = 0.6, ascent = 0.86 * font_mm, descent = 0.14 * font_mm;
  const double right = x + r + gap, left = x - r - gap - width;
  const double below = y + r + font_mm * 0.4, above = y - r - descent;
  const LabelPlace corners[] = {{right, below}, {right, above}, {left, below}, {left, above}};
  const double m = stroke_mm / 2;
  for (const LabelPlace& c : corners) {
    bool crossed = false;
    for (const Stroke& s : rays)
      crossed = crossed || clip_segment(s.x0, s.y0, s.x1, s.y1, c.x - m, c.baseline - ascent - m,
                                        c.x + width + m, c.baseline + descent + m)
                               .has_value();
    if (!crossed) return c;
  }
  return corners[0];
}

}  // namespace survey::companion
