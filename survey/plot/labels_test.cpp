// Labels placed so that none overprints another nor a symbol.
#include "survey/plot/labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace survey::companion {
namespace {

// Every byte 1 mm wide, text 2 mm high: label boxes are easy to reckon.
std::array<double, 256> one_mm_advances() {
  std::array<double, 256> a;
  a.fill(1.0);
  return a;
}

struct Box {
  double x0, y0, x1, y1;
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

TEST(LabelPlacer, FirstRightOfItsSymbolThenAroundIt) {
  LabelPlacer placer({0, 0, 100, 100}, 2.0, one_mm_advances());
  placer.occupy_symbol(50, 50, 2);
  const auto first = placer.place(50, 50, 2, "12");
  ASSERT_TRUE(first);
  // Right of the symbol's radius and the gap, centred on the point.
  EXPECT_NEAR(first->x, 51.4, 1e-9);
  EXPECT_NEAR(first->baseline, 49 + 2 * 0.86, 1e-9);
  // A second label of the same point cannot take that place: it goes left.
  const auto second = placer.place(50, 50, 2, "34");
  ASSERT_TRUE(second);
  EXPECT_NEAR(second->x, 50 - 1.4 - 2, 1e-9);
  EXPECT_EQ(placer.text_width("12345"), 5);
}

TEST(LabelPlacer, CrowdedPointsLabelsNeverOverlapEachOtherNorASymbol) {
  const Rect area{10, 10, 60, 40};
  LabelPlacer placer(area, 2.0, one_mm_advances());
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 150; ++i) points.push_back({12 + (i * 37 % 56), 12 + (i * 53 % 36)});
  for (const auto& [x, y] : points) placer.occupy_symbol(x, y, 1.6);
  std::vector<Box> labels;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::string text = std::to_string(i + 1);
    const auto place = placer.place(points[i].first, points[i].second, 1.6, text);
    if (!place) continue;
    const Box b{place->x, place->baseline - 2 * 0.86, place->x + text.size(),
                place->baseline + 2 * 0.14};
    EXPECT_GE(b.x0, area.x);
    EXPECT_LE(b.x1, area.x + area.w);
    EXPECT_GE(b.y0, area.y);
    EXPECT_LE(b.y1, area.y + area.h);
    for (const Box& other : labels) EXPECT_FALSE(b.overlaps(other)) << "label " << text;
    for (const auto& [x, y] : points)
      EXPECT_FALSE(b.overlaps({x - 0.8, y - 0.8, x + 0.8, y + 0.8})) << "label " << text;
    labels.push_back(b);
  }
  // Some find room, and not all: the area is too crowded for every label.
  EXPECT_GT(labels.size(), 20u);
  EXPECT_LT(labels.size(), points.size());
}

// Whether the segment from a to b (as wide as `width`) reaches into the
// box: a point every hundredth of a millimetre along it, in the box grown
// by half the width.
bool crosses(const Box& box, double ax, double ay, double bx, double by, double width) {
  const int steps = static_cast<int>(std::hypot(bx - ax, by - ay) / 0.01) + 1;
  for (int k = 0; k <= steps; ++k) {
    const double x = ax + (bx - ax) * k / steps, y = ay + (by - ay) * k / steps;
    if (x > box.x0 - width / 2 && x < box.x1 + width / 2 && y > box.y0 - width / 2 &&
        y < box.y1 + width / 2)
      return true;
  }
  return false;
}

// Lines between the points, rays from two stations (long, steep, one
// leaving the area) and a neighbour's box: no label placed reaches into
// any of them, and most points still find a place.
TEST(LabelPlacer, LabelsCrossNoLineNorRayNorBox) {
  const Rect area{10, 10, 120, 80};
  LabelPlacer placer(area, 2.0, one_mm_advances());
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 60; ++i) points.push_back({14 + (i * 41 % 110), 14 + (i * 29 % 72)});
  struct Segment {
    double ax, ay, bx, by, width;
  };
  std::vector<Segment> segments;
  for (std::size_t i = 0; i + 1 < points.size(); i += 2)
    segments.push_back(
        {points[i].first, points[i].second, points[i + 1].first, points[i + 1].second, 0.35});
  segments.push_back({20, 85, 125, 12, 1.9});
  segments.push_back({70, 50, 71, -400, 1.9});
  const Box neighbour{60, 10, 80, 13.4};
  for (const Segment& s : segments) placer.occupy_segment(s.ax, s.ay, s.bx, s.by, s.width);
  placer.occupy_box(neighbour.x0, neighbour.y0, neighbour.x1, neighbour.y1);
  for (const auto& [x, y] : points) placer.occupy_symbol(x, y, 1.6);
  int placed = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::string text = std::to_string(i + 100);
    const auto place = placer.place(points[i].first, points[i].second, 1.6, text);
    if (!place) continue;
    ++placed;
    const Box b{place->x, place->baseline - 2 * 0.86, place->x + text.size(),
                place->baseline + 2 * 0.14};
    for (const Segment& s : segments)
      EXPECT_FALSE(crosses(b, s.ax, s.ay, s.bx, s.by, s.width))
          << "label " << text << " crosses the line from " << s.ax << "," << s.ay << " to " << s.bx
          << "," << s.by;
    EXPECT_FALSE(b.overlaps(neighbour)) << "label " << text;
  }
  EXPECT_GT(placed, 40);
}

// A station's name takes the first corner beside its triangle that no ray
// crosses: a station's own ray to an RO down to the right (as CP1's to CP3
// in the sample) sends it to the left; with no ray, or every corner
// crossed, it stays below right.
TEST(StationName, TakesACornerNoRayCrosses) {
  const double x = 50, y = 40, r = 1.6, width = 8, font = 2.5;
  const Stroke down_right{x, y, x + 60, y + 22}, up_right{x, y, x + 30, y - 50};
  const Stroke down_left{x, y, x - 40, y + 20}, up_left{x, y, x - 40, y - 20};
  const struct {
    const char* what;
    std::vector<Stroke> rays;
    double want_x, want_baseline;
  } cases[] = {
      {"no ray", {}, x + r + 0.6, y + r + font * 0.4},
      {"a ray down to the right", {down_right}, x + r + 0.6, y - r - 0.14 * font},
      {"rays to the right", {down_right, up_right}, x - r - 0.6 - width, y + r + font * 0.4},
      {"every corner crossed",
       {down_right, up_right, down_left, up_left},
       x + r + 0.6,
       y + r + font * 0.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LabelPlace place = station_name_place(x, y, r, width, font, c.rays, 0.3);
    EXPECT_DOUBLE_EQ(place.x, c.want_x);
    EXPECT_DOUBLE_EQ(place.baseline, c.want_baseline);
    if (c.rays.size() == 4) continue;
    const Box b{place.x, place.baseline - 0.86 * font, place.x + width,
                place.baseline + 0.14 * font};
    for (const Stroke& s : c.rays) EXPECT_FALSE(crosses(b, s.x0, s.y0, s.x1, s.y1, 0.3));
  }
}

}  // namespace
}  // namespace survey::companion
