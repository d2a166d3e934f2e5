#include "common/neh_point.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace survey {
namespace {

TEST(StoredValues, SignsMarkLinesAndSpecialPointsAndTheHeightCarriesTheCode) {
  struct Case {
    double northing, easting, height, code;
    bool special;
    LineMarker marker;
    double stored_northing, stored_easting, stored_height;
  };
  const Case cases[] = {
      // A special point that starts a line.
      {1000, 2100, 104, 23, true, LineMarker::line_start, -1000, -2100, 230104},
      {1000, 2100, 104, 23, false, LineMarker::line_end, -1000, 2100, 230104},
      {1000, 2100, 104, 23, false, LineMarker::none, 1000, 2100, 230104},
      // A negative height grows away from zero and keeps its sign.
      {5, 6, -5.25, 12, false, LineMarker::none, 5, 6, -120005.25},
      // A height of exactly 0 counts as non-negative.
      {5, 6, 0, 7, false, LineMarker::none, 5, 6, 70000},
      {5, 6, 0, 0, false, LineMarker::none, 5, 6, 0},
      {5, 6, 9999.5, 99, true, LineMarker::none, 5, -6, 999999.5},
  };
  for (const Case& c : cases) {
    ReducedPoint p;
    p.northing = c.northing;
    p.easting = c.easting;
    p.height = c.height;
    p.code = c.code;
    p.special = c.special;
    p.marker = c.marker;
    const NehRecord r = stored_values(p);
    EXPECT_EQ(r.stored_northing, c.stored_northing) << "height " << c.height << " code " << c.code;
    EXPECT_EQ(r.stored_easting, c.stored_easting) << "height " << c.height << " code " << c.code;
    EXPECT_EQ(r.stored_height, c.stored_height) << "height " << c.height << " code " << c.code;
    // And unpacked again: the marks, the code and the true height.
    const StoredPoint back = decode_neh_record(r);
    EXPECT_EQ(back.northing, c.northing);
    EXPECT_EQ(back.easting, c.easting);
    EXPECT_EQ(back.height, c.height) << "code " << c.code;
    EXPECT_EQ(back.code, c.code) << "height " << c.height;
    EXPECT_EQ(back.line_mark, c.marker != LineMarker::none);
    EXPECT_EQ(back.special, c.special);
  }
}

// A record's bytes decoded where they lie, against the record decoded
// through its table: every mark and sign, values that are no numbers, and
// bytes cut short or running on.
TEST(DecodeNehBytes, IsTheRecordDecodedThroughItsTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const NehRecord records[] = {{-1000, -2100, 230104},
                               {1010.5, 2110.25, -120005.25},
                               {0, 0, 0},
                               {nan, -std::numeric_limits<double>::infinity(), nan},
                               {3, 4, 1e300}};
  const auto same = [](double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  for (const NehRecord& record : records) {
    const std::string bytes = encode(record);
    for (const std::string& given :
         {bytes, bytes + "\x7f", bytes.substr(0, 23), bytes.substr(0, 8), std::string()}) {
      const StoredPoint want = decode_neh_record(decode<NehRecord>(given));
      const StoredPoint got = decode_neh_bytes(given);
      EXPECT_TRUE(same(got.northing, want.northing) && same(got.easting, want.easting) &&
                  same(got.height, want.height) && same(got.code, want.code) &&
                  got.line_mark == want.line_mark && got.special == want.special)
          << "stored height " << record.stored_height << ", " << given.size() << " bytes";
    }
  }
}

TEST(DecodeStoredHeight, GivesCodeAndTrueHeightOfEitherSign) {
  struct Case {
    double stored, code, height;
  };
  const Case cases[] = {
      {230104, 23, 104}, {-120005.25, 12, -5.25}, {70000, 7, 0}, {104, 0, 104},
      {-5.25, 0, -5.25}, {999999.5, 99, 9999.5},  {0, 0, 0},     {-70000, 7, 0},
  };
  for (const Case& c : cases) {
    const CodedHeight d = decode_stored_height(c.stored);
    EXPECT_EQ(d.code, c.code) << "stored " << c.stored;
    EXPECT_EQ(d.height, c.height) << "stored " << c.stored;
  }
  // A stored height of 0 or a negative one without fraction decodes as -0,
  // which prints as 0.
  EXPECT_TRUE(std::signbit(decode_stored_height(0).height));
}

// The code is the whole part of the stored magnitude over 10000, in
// extended precision, and the true height what is left of the stored one
// (a minus kept for a stored value of 0 or less), for every stored value:
// the doubles either side of a whole number of codes, at every size up to
// the largest double, either side of 2^56, where the decoding leaves the
// doubles for extended precision, random ones of every size and of the
// sizes heights have, and the values that are not numbers.
TEST(DecodeStoredHeight, IsTheExtendedComputationAtEveryMagnitude) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {std::numeric_limits<double>::quiet_NaN(),
                                inf,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(),
                                0,
                                0.5,
                                9999.999999999998,
                                0x1p56};
  for (double codes = 1; codes < 1e305; codes *= 3.7) {
    const double whole = std::nearbyint(codes) * 10000;
    double below = whole;
    double above = whole;
    for (int step = 0; step < 4; ++step) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, inf);
      values.insert(values.end(), {below, whole, above});
    }
  }
  double below = 0x1p56;
  double above = 0x1p56;
  for (int step = 0; step < 8; ++step) {
    below = std::nextafter(below, 0.0);
    above = std::nextafter(above, inf);
    values.insert(values.end(), {below, above});
  }
  std::mt19937_64 random(29);
  std::uniform_real_distribution<double> heights(0, 1e7);
  std::uniform_real_distribution<double> up_to_2_57(0, 0x1p57);
  for (int i = 0; i < 300000; ++i) {
    values.push_back(std::fabs(std::bit_cast<double>(random())));
    values.push_back(heights(random));
    values.push_back(up_to_2_57(random));
    values.push_back(std::nearbyint(heights(random)) / 1000);  // three decimals
  }
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  for (const double magnitude : values) {
    for (const double stored : {magnitude, -magnitude}) {
      const long double h = stored;
      const double code = static_cast<double>(std::fabs(std::trunc(h / 10000.0L)));
      const double height =
          static_cast<double>(h > 0 ? h - 10000.0L * code : -(std::fabs(h) - 10000.0L * code));
      const CodedHeight d = decode_stored_height(stored);
      if (std::isnan(stored)) {
        EXPECT_TRUE(std::isnan(d.code) && std::isnan(d.height));
        continue;
      }
      ASSERT_EQ(bits(d.code), bits(code)) << "stored " << stored;
      ASSERT_EQ(bits(d.height), bits(height)) << "stored " << stored;
    }
  }
}

TEST(DecodeStoredHeight, UndoesStoredValuesBelowTenThousand) {
  for (double code : {0.0, 1.0, 12.0, 23.0, 50.0, 95.0, 99.0}) {
    for (double height : {0.0, 0.001, 104.0, 1234.567, 9999.999, -0.5, -5.25, -987.654}) {
      ReducedPoint p;
      p.northing = 1;
      p.easting = 1;
      p.height = height;
      p.code = code;
      const CodedHeight d = decode_stored_height(stored_values(p).stored_height);
      EXPECT_EQ(d.code, code) << "code " << code << " height " << height;
      EXPECT_NEAR(d.height, height, 1e-9) << "code " << code << " height " << height;
    }
  }
}

}  // namespace
}  // namespace survey
