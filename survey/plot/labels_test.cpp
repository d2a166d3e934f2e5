// Labels placed so that none overprints another nor a symbol.
#include "survey/plot/labels.h"

#include <gtest/gtest.h>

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
    const Box b{place->x, place->baseline - 2 * 0.86, place->x + text.size(), place->baseline + 2 * 0.14};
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

}  // namespace
}  // namespace survey::companion
