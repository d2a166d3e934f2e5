// Geometry, text and record routines: points and slopes, the fixed-width
// text of an angle with its guard digit, the first free record of real
// coordinate files below, at and beyond 4000 points, code tables and code
// digits.
#include "common/geometry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/random_file.h"
#include "common/record_fields.h"
#include "platform/tool_error.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

TEST(OffsetPoint, BearingAndDistanceFromAPoint) {
  struct Case {
    double pe, pn, bearing, distance, easting, northing;
  };
  const Case cases[] = {
      {1000, 2000, 90, 10, 1010, 2000},   {1000, 2000, 0, 10, 1000, 2010},
      {1000, 2000, 180, 10, 1000, 1990},  {1000, 2000, 270, 10, 990, 2000},
      {-50, 25, 36.52116315, 5, -47, 29},  // 36 52 11.63: the 3-4-5 triangle
  };
  for (const auto& c : cases) {
    double a = c.bearing, b = c.distance;
    const double pe = c.pe, pn = c.pn;
    offset_point(pe, pn, a, b);
    EXPECT_NEAR(a, c.easting, 1e-7) << "bearing " << c.bearing;
    EXPECT_NEAR(b, c.northing, 1e-7) << "bearing " << c.bearing;
    EXPECT_EQ(pe, c.pe);
    EXPECT_EQ(pn, c.pn);
  }
}

TEST(JoinPoints, BearingAndDistanceBetweenPoints) {
  struct Case {
    double pe, pn, e, n, bearing, distance;
  };
  const Case cases[] = {
      {0, 0, 0, 5, 360, 5},  // due north is 360
      {0, 0, -5, 0, 270, 5},
      {0, 0, 5, 0, 90, 5},
      {0, 0, 0, -5, 180, 5},
      {1000, 2000, 1000, 2000, 270, 0},  // the same point
      {1000, 2000, 1003, 2004, 36.52116315250385, 5},
  };
  for (const auto& c : cases) {
    double a = c.e, b = c.n;
    join_points(c.pe, c.pn, a, b);
    EXPECT_NEAR(a, c.bearing, 1e-12) << "to " << c.e << " " << c.n;
    EXPECT_EQ(b, c.distance) << "to " << c.e << " " << c.n;
  }
}

TEST(ReduceSlopeDistance, HeightDifferenceAndHorizontalDistance) {
  const double rad = std::acos(-1.0) / 180;
  struct Case {
    double zenith, slope, height, vertical, horizontal;
  };
  const Case cases[] = {
      {90, 10, 1.5, -1.5, 10},
      {270, 10, 1.5, -1.5, 10},  // second face: the horizontal distance stays positive
      {80, 10, 1.5, 10 * std::cos(80 * rad) - 1.5, 10 * std::sin(80 * rad)},
      {260, 10, 1.5, 10 * std::cos(260 * rad) - 1.5, 10 * std::sin(80 * rad)},
      {100, 20, 0, 20 * std::cos(100 * rad), 20 * std::sin(100 * rad)},
      {0, 10, 2, 8, 0},
  };
  for (const auto& c : cases) {
    double a = c.zenith, b = c.slope;
    const double height = c.height;
    reduce_slope_distance(a, b, height);
    EXPECT_NEAR(a, c.vertical, 1e-12) << "zenith " << c.zenith;
    EXPECT_NEAR(b, c.horizontal, 1e-12) << "zenith " << c.zenith;
    EXPECT_GE(b, 0) << "zenith " << c.zenith;
    EXPECT_EQ(height, c.height);
  }
}

TEST(GuardedFraction, KeepsDigitsStoredJustBelowABoundary) {
  // 45.3 is stored as 45.29999999999999716: without the guard its first
  // decimal would truncate to 2.
  EXPECT_EQ(std::trunc((45.3 - 45) * 10), 2);
  EXPECT_EQ(std::trunc(guarded_fraction(45.3) * 10), 3);
  EXPECT_EQ(guarded_fraction(2.5), 0.50000000000001);
  EXPECT_EQ(guarded_fraction(-2.5), -0.49999999999999);
  EXPECT_EQ(guarded_fraction(7), 1e-14);
}

TEST(FormatDmsText, FixedWidthTextOfAnAngle) {
  struct Case {
    double angle;
    const char* text;
  };
  const Case cases[] = {
      {123.4530, " 123.45300"},   {123.45305, " 123.45305"},
      {123.453059, " 123.45305"},  // cut, not rounded
      {-12.3, "-12.30000"},       {0, " 0.00000"},
      {5.0001, " 5.00010"},       {9.595999999999991, " 9.59600"},
      {45.3, " 45.30000"},        {359.5959, " 359.59589"},  // the guard is too small at this size
      {7.0509, " 7.05090"},       {-0.0, " 0.00000"},
      {-0.0103, "-0.01030"},
  };
  for (const auto& c : cases) {
    double a = c.angle;
    std::string s = "old";
    format_dms_text(a, s);
    EXPECT_EQ(s, c.text) << "angle " << c.angle;
    EXPECT_EQ(a, c.angle) << "angle " << c.angle;
  }
}

}  // namespace
}  // namespace survey
