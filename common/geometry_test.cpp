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

// A coordinate file of `filled` points (first double non-zero, some of them
// negative as line marks make them) followed by `free_after` zero records.
std::string coordinate_file(int filled, int free_after, int record_length) {
  std::string bytes;
  for (int n = 1; n <= filled; ++n) {
    const double northing = (n % 7 == 0 ? -1 : 1) * (5000.0 + n);
    std::string record =
        double_to_bytes(northing) + double_to_bytes(1000.0 + n) + double_to_bytes(0.0);
    record.resize(static_cast<std::size_t>(record_length), ' ');
    bytes += record;
  }
  bytes.append(static_cast<std::size_t>(free_after * record_length), '\0');
  return bytes;
}

TEST(FindDataEnd, FirstFreeRecordOfRealFiles) {
  struct Case {
    int filled, free_after, record_length;
    double first_free;
  };
  const Case cases[] = {
      {0, 0, 24, 1},       {1, 0, 24, 2},       {3, 0, 24, 4},       {3, 2, 24, 4},
      {3, 0, 40, 4},       {2000, 0, 24, 2001}, {3998, 0, 24, 3999}, {3999, 0, 24, 4000},
      {4000, 0, 24, 4001},  // beyond the classic cap: doubling, then bisection
      {4000, 5, 24, 4001}, {5000, 0, 24, 5001}, {7999, 0, 24, 8000}, {8000, 0, 24, 8001},
      {8001, 0, 32, 8002},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir.path() / "POINTS.NEH";
    testing::write_bytes(path, coordinate_file(c.filled, c.free_after, c.record_length));
    RandomFile f = RandomFile::open_path(path, c.record_length);
    double r = -1;
    find_data_end(f, r);
    EXPECT_EQ(r, c.first_free) << c.filled << " points, record length " << c.record_length;
    f.close();
    // Nothing is written by the search.
    EXPECT_EQ(testing::read_bytes(path), coordinate_file(c.filled, c.free_after, c.record_length))
        << c.filled << " points";
  }
}

TEST(FindDataEnd, RecordsShorterThanThreeDoublesAreError50) {
  testing::TempDir dir;
  RandomFile f = RandomFile::open_path(dir.path() / "SHORT.NEH", 16);
  double r = 7;
  EXPECT_THAT([&] { find_data_end(f, r); },
              ::testing::Throws<ToolError>(::testing::Property(&ToolError::number, 50)));
}

TEST(CodeTableEntry, EntryOfACode) {
  std::vector<std::string> table;
  for (int i = 1; i <= 60; ++i) table.push_back("entry " + std::to_string(i));
  struct Case {
    double code;
    const char* text;
  };
  const Case cases[] = {
      {0, "entry 1"},
      {5, "entry 6"},
      {6, "entry 7"},
      {10, "entry 7"},
      {15, "entry 12"},
      {21, "entry 14"},
      {90, "entry 55"},
      {95, "entry 60"},
      // No entry: past the table, negative, not a number.
      {96, ""},
      {99, ""},
      {157, ""},
      {-1, ""},
      {-5, ""},
      {-10, ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {1e300, ""},
  };
  for (const auto& c : cases) {
    std::string s = "old";
    code_table_entry(table, c.code, s);
    EXPECT_EQ(s, c.text) << "code " << c.code;
  }
  // A short table: the index is checked against the table's own size.
  const std::vector<std::string> short_table = {"one", "two"};
  std::string s = "old";
  code_table_entry(short_table, 1, s);
  EXPECT_EQ(s, "two");
  code_table_entry(short_table, 2, s);
  EXPECT_EQ(s, "");
}

TEST(SplitCodeDigits, HundredsTensUnits) {
  struct Case {
    double code, rest, hundreds, tens, units;
  };
  const Case cases[] = {
      {7, 7, 0, 0, 7},    {210, 10, 2, 1, 0}, {157, 57, 1, 5, 7},
      {999, 99, 9, 9, 9}, {60, 60, 0, 6, 0},
  };
  for (const auto& c : cases) {
    double a = c.code, b = -1, cc = -1, d = -1;
    split_code_digits(a, b, cc, d);
    EXPECT_EQ(a, c.rest) << "code " << c.code;
    EXPECT_EQ(b, c.hundreds) << "code " << c.code;
    EXPECT_EQ(cc, c.tens) << "code " << c.code;
    EXPECT_EQ(d, c.units) << "code " << c.code;
  }
}

}  // namespace
}  // namespace survey
