// Angle routines: the digits of packed DMS <-> radians and of the bearing
// arithmetic, the arguments' round trip, the quadrants of offsets_to_polar,
// and the polar/offsets round trip all round the circle.
#include "common/angles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace survey {
namespace {

// Packed DMS to decimal degrees, read digit-wise with no carry of 60
// seconds (30.176 is 30 degrees 17 minutes 60 seconds, that is 30.3
// degrees). A value stored just below a whole minute (246.54 is stored as
// 246.53999999999999) reads as that minute.
double degrees_of(double packed) {
  if (packed < 0) return -degrees_of(-packed);
  const double whole = std::trunc(packed);
  const double minutes_and_seconds = (packed - whole) * 100;
  const double minutes = std::floor(minutes_and_seconds + 1e-9);
  const double seconds = (minutes_and_seconds - minutes) * 100;
  return whole + minutes / 60 + seconds / 3600;
}

double radians_of_degrees(double degrees) { return degrees * std::numbers::pi / 180; }

// A packed DMS angle from whole degrees, minutes and (fractional) seconds.
double packed(int degrees, int minutes, double seconds) {
  return degrees + minutes / 100.0 + seconds / 10000.0;
}

// The round trip of one angle through radians and back, as the two-angle
// routines leave it in their arguments.
double round_trip(double dms) {
  dms_to_radians(dms);
  radians_to_dms(dms);
  return dms;
}

void round_trip_in_place(double& a) { a = round_trip(a); }

TEST(AngleConversion, ExactDigits) {
  struct Case {
    const char* what;
    void (*convert)(double&);
    double in, out;
  };
  const double pi = std::numbers::pi;
  const Case cases[] = {
      {"to radians", dms_to_radians, 30.3, 0.5323254218582706},
      {"to radians", dms_to_radians, -30.3, -0.5323254218582706},
      {"to radians", dms_to_radians, 0, 0},
      {"to dms", radians_to_dms, pi / 2, 90},
      {"to dms", radians_to_dms, pi, 180},
      {"to dms", radians_to_dms, -pi, -180},
      // Nothing is rounded on the way back: 30 degrees 17 minutes 60 seconds,
      // and a negative angle as the negated packed form.
      {"round trip", round_trip_in_place, 30.18, 30.176},
      {"round trip", round_trip_in_place, -30.18, -30.176},
      {"round trip", round_trip_in_place, 0, 0},
  };
  for (const auto& c : cases) {
    double a = c.in;
    c.convert(a);
    EXPECT_EQ(a, c.out) << c.what << " " << c.in;
  }
}

TEST(DmsToRadians, SecondsOfSixtyAndAbove) {
  // Exactly 60 seconds is one more minute; above 60 the seconds are dropped
  // and the angle becomes the next whole minute, not carried.
  struct Case {
    double dms;
    double degrees;
  };
  const Case cases[] = {
      {10.4575, 10 + 46 / 60.0},  // not 10 deg 46 min 15 s
      {10.4599, 10 + 46 / 60.0},
      {10.4560, 10 + 46 / 60.0},  // 45 minutes 60 seconds
      {10.4559, 10 + 45 / 60.0 + 59 / 3600.0},
      {-10.4575, -(10 + 46 / 60.0)},
  };
  for (const auto& c : cases) {
    double a = c.dms;
    dms_to_radians(a);
    EXPECT_NEAR(a, radians_of_degrees(c.degrees), 1e-13) << "dms " << c.dms;
  }
}

TEST(BearingArithmetic, ResultsAndRoundTrippedArguments) {
  // Rows with digits check c exactly. 30.18 (30 deg 18 min) comes back in
  // the caller's variable as 30.176 (17 minutes 60 seconds) and 10.4575
  // (10 deg 45 min 75 s) as 10 deg 46 min.
  using Routine = void (*)(double&, double&, double&);
  struct Case {
    const char* name;
    Routine routine;
    double a, b, degrees;
    double digits;  // NaN: no digits to check
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  const double a_degrees = 30.3, b_degrees = 10 + 46 / 60.0;
  const Case cases[] = {
      {"add", add_bearings, 350, 20, 10, 9.595999999999991},  // 9 59 59.99999, not 10
      {"add", add_bearings, 10, 20, 30, 29.596},              // 29 59 60
      {"add", add_bearings, 180, 180, 360, 360},              // one full turn stays
      {"add", add_bearings, 30.18, 10.4575, a_degrees + b_degrees, none},
      {"add", add_bearings, 10.4575, 30.18, a_degrees + b_degrees, none},
      {"subtract bearings", subtract_bearings, 10, 20, 350, 350},
      {"subtract bearings", subtract_bearings, 20, 10, 10, 10},
      {"subtract bearings", subtract_bearings, 30.18, 10.4575, a_degrees - b_degrees, none},
      {"subtract bearings", subtract_bearings, 10.4575, 30.18, 360 + b_degrees - a_degrees, none},
      {"subtract angles", subtract_angles, 10, 20, -10, -10},
      {"subtract angles", subtract_angles, 20, 10, 10, 10},
      {"subtract angles", subtract_angles, 10.4575, 30.18, b_degrees - a_degrees, none},
  };
  for (const auto& k : cases) {
    double a = k.a, b = k.b, c = -1;
    k.routine(a, b, c);
    if (!std::isnan(k.digits)) {
      EXPECT_EQ(c, k.digits) << k.name << " " << k.a << " " << k.b;
    }
    EXPECT_NEAR(degrees_of(c), k.degrees, 1e-9) << k.name << " " << k.a << " " << k.b;
    EXPECT_EQ(a, round_trip(k.a)) << k.name << " " << k.a << " " << k.b;
    EXPECT_EQ(b, round_trip(k.b)) << k.name << " " << k.a << " " << k.b;
  }
  double a = 30.18, b = 0, c = 0;
  add_bearings(a, b, c);
  EXPECT_EQ(a, 30.176);
}

TEST(BearingArithmetic, OnlyOneTurnIsRemovedOrAdded) {
  double a = 350, b = 380, c = 0;
  add_bearings(a, b, c);
  EXPECT_NEAR(degrees_of(c), 370, 1e-9);
  a = -400, b = 0;
  subtract_bearings(a, b, c);
  EXPECT_NEAR(degrees_of(c), -40, 1e-9);
}

TEST(OffsetsToPolar, Quadrants) {
  struct Case {
    double de, dn;
    double degrees, distance;
  };
  const double angle_34 = std::atan2(3.0, 4.0) * 180 / std::numbers::pi;  // 36 52 11.6
  const Case cases[] = {
      {0, 5, 360, 5},  // due north is one full turn, not 0
      {-0.0, 5, 360, 5},
      {5, 0, 90, 5},
      {0, -5, 180, 5},
      {-0.0, -5, 180, 5},
      {-5, 0, 270, 5},
      {0, 0, 270, 0},  // a zero line
      {3, 4, angle_34, 5},
      {3, -4, 180 - angle_34, 5},
      {-3, -4, 180 + angle_34, 5},
      {-3, 4, 360 - angle_34, 5},
  };
  for (const auto& c : cases) {
    double a = c.de, b = c.dn;
    offsets_to_polar(a, b);
    EXPECT_NEAR(degrees_of(a), c.degrees, 1e-9) << "offsets " << c.de << " " << c.dn;
    EXPECT_EQ(b, c.distance) << "offsets " << c.de << " " << c.dn;
  }
  // The exact quarter turns come out exact.
  for (const auto& c : {cases[0], cases[2], cases[3], cases[5], cases[6]}) {
    double a = c.de, b = c.dn;
    offsets_to_polar(a, b);
    EXPECT_EQ(a, c.degrees) << "offsets " << c.de << " " << c.dn;
  }
  double a = 3, b = 4;
  offsets_to_polar(a, b);
  EXPECT_NEAR(a, 36.52116, 1e-5);  // 36 degrees 52 minutes 11.6 seconds
}

TEST(PolarToOffsets, EastingThenNorthing) {
  double a = 0, b = 10;
  polar_to_offsets(a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 10);
  a = packed(30, 0, 0), b = 10;
  polar_to_offsets(a, b);
  EXPECT_NEAR(a, 5, 1e-12);
  EXPECT_NEAR(b, 10 * std::sqrt(3.0) / 2, 1e-12);
  a = 270, b = 2;
  polar_to_offsets(a, b);
  EXPECT_NEAR(a, -2, 1e-12);
  EXPECT_NEAR(b, 0, 1e-12);
}

TEST(PolarOffsetsRoundTrip, AllRoundTheCircle) {
  // Every 1234.5 seconds of arc from 0 to just below 360 degrees, a few
  // distances: the bearing comes back within 1e-9 of a degree (due north as
  // 360) and the distance to its last digits.
  const double distances[] = {0.001, 1, 87.654, 12345.678};
  for (double tenths = 0; tenths < 360.0 * 36000; tenths += 12345) {
    const double seconds_total = tenths / 10;
    const int degrees = static_cast<int>(seconds_total / 3600);
    const int minutes = static_cast<int>((seconds_total - degrees * 3600) / 60);
    const double seconds = seconds_total - degrees * 3600 - minutes * 60;
    const double bearing = packed(degrees, minutes, seconds);
    const double expected = tenths == 0 ? 360 : seconds_total / 3600;
    for (double distance : distances) {
      double a = bearing, b = distance;
      polar_to_offsets(a, b);
      offsets_to_polar(a, b);
      EXPECT_NEAR(degrees_of(a), expected, 1e-9)
          << "bearing " << bearing << " distance " << distance;
      EXPECT_NEAR(b, distance, distance * 1e-14)
          << "bearing " << bearing << " distance " << distance;
    }
  }
  // The exact cardinal bearings.
  for (double bearing : {90.0, 180.0, 270.0}) {
    double a = bearing, b = 10;
    polar_to_offsets(a, b);
    offsets_to_polar(a, b);
    EXPECT_NEAR(degrees_of(a), bearing, 1e-9) << "bearing " << bearing;
    EXPECT_NEAR(b, 10, 1e-13) << "bearing " << bearing;
  }
}

// The conversions take the steps that are exact in double in double; they
// must give, bit for bit, what every step carried out in extended precision
// gives. Both are written out here that way, and held against the
// routines on angles as the files store them, on values around them, on
// arbitrary bit patterns (NaNs, infinities, subnormals, huge values) and on
// the edges of the minute and second rules.
void extended_dms_to_radians(double& a) {
  const bool negative = a < 0;
  if (negative) a = -a;
  const double f = wide(a) - std::trunc(a);
  const double m = 100 * wide(f);
  double mm = std::floor(m);
  double ss = 100 * (wide(m) - std::floor(m));
  if (ss > 60) {
    mm = wide(mm) + 1;
    ss = 0;
  }
  const double t = wide(ss) / 60 + mm;
  const double d = wide(t) / 60;
  a = ((wide(d) + std::floor(a)) * std::atan(1.0L)) / 45;
  if (negative) a = -a;
}

void extended_radians_to_dms(double& a) {
  a = (45 * wide(a)) / std::atan(1.0L);
  const double m = 60 * (wide(a) - std::trunc(a));
  const double s = 60 * (wide(m) - std::trunc(m));
  a = std::trunc(m) / wide(100) + std::trunc(a) + wide(s) / 10000;
}

TEST(AngleConversion, AsEveryStepInExtendedPrecision) {
  std::mt19937_64 random(20261225);
  std::vector<double> values = {0.0,
                                -0.0,
                                30.3,
                                10.4575,
                                10.456,
                                359.5959,
                                359.59599999999999,
                                360,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                0x1p52,
                                0x1p53 - 1};
  std::uniform_real_distribution<double> circle(-400, 400);
  for (int i = 0; i < 300000; ++i) {
    // A packed angle to tenths of a second, as the raw files give them.
    const long tenths = static_cast<long>(random() % (360 * 36000));
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%02ld%02ld%ld", tenths / 36000, tenths / 600 % 60,
                  tenths / 10 % 60, tenths % 10);
    const double packed_angle = std::strtod(text, nullptr);
    values.push_back(packed_angle);
    values.push_back(std::nextafter(packed_angle, 0.0));
    values.push_back(circle(random));
    values.push_back(std::bit_cast<double>(random()));
    values.push_back(std::ldexp(circle(random), static_cast<int>(random() % 200) - 100));
  }
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  long long differing = 0;
  for (const double value : values) {
    for (const double x : {value, -value}) {
      double want = x, got = x;
      extended_dms_to_radians(want);
      dms_to_radians(got);
      if (bits(got) != bits(want) && ++differing <= 10)
        ADD_FAILURE() << "dms_to_radians(" << x << ") " << got << ", want " << want;
      want = got = x;
      extended_radians_to_dms(want);
      radians_to_dms(got);
      if (bits(got) != bits(want) && ++differing <= 10)
        ADD_FAILURE() << "radians_to_dms(" << x << ") " << got << ", want " << want;
    }
  }
  EXPECT_EQ(differing, 0);
}

// The extended sine and cosine of the C library, against which the quick
// series is held, in units of the last place of the library's.
double units_apart(long double got, long double want) {
  if (got == want) return 0;
  int exponent = 0;
  std::frexp(want, &exponent);
  return static_cast<double>(std::fabs(got - want) / std::ldexp(1.0L, exponent - 64));
}

// Angles in radians where the series is at its weakest: about every
// multiple of pi/4 (the ends of the quarter turn, the zeros of sine and
// cosine), beside random ones over the whole range it takes.
std::vector<double> trial_radians() {
  std::mt19937_64 random(20261226);
  std::uniform_real_distribution<double> range(-8, 8);
  std::vector<double> t = {0.0, -0.0, 8.0, -8.0, 0x1p-1074, 1e-300, 1e-20};
  for (int i = 0; i < 1000000; ++i) t.push_back(range(random));
  for (int eighths = -20; eighths <= 20; ++eighths) {
    double x = eighths * std::numbers::pi / 4;
    for (int step = 0; step < 200; ++step) x = std::nextafter(x, -9.0);
    for (int step = 0; step < 400; ++step, x = std::nextafter(x, 9.0)) t.push_back(x);
  }
  return t;
}

TEST(QuickSineCosine, WithinTwoUnitsOfTheLibrary) {
  double worst = 0;
  for (const double t : trial_radians()) {
    long double sine = 0, cosine = 0;
    const bool taken = quick_sine_cosine(t, sine, cosine);
    ASSERT_EQ(taken, std::fabs(t) <= 8) << t;
    if (!taken) continue;
    for (const double apart :
         {units_apart(sine, std::sin(wide(t))), units_apart(cosine, std::cos(wide(t)))}) {
      worst = std::max(worst, apart);
      ASSERT_LE(apart, 2) << "t " << t;
    }
  }
  EXPECT_GT(worst, 0);  // the comparison is not of a value with itself
  long double sine = 0, cosine = 0;
  for (const double t : {8.000000000000002, -1e10, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(quick_sine_cosine(t, sine, cosine)) << t;
}

TEST(PolarToOffsets, AsTheLibrarySineAndCosineGiveThem) {
  // Packed bearings to tenths of a second and arbitrary ones, with
  // distances of every kind: the offsets are the library's, bit for bit.
  std::mt19937_64 random(20261227);
  std::uniform_real_distribution<double> circle(-720, 720);
  std::uniform_real_distribution<double> metres(0, 5000);
  const double special[] = {0.0,
                            -0.0,
                            1e-310,
                            -1e-300,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  long long differing = 0;
  for (int i = 0; i < 1000000; ++i) {
    const long tenths = static_cast<long>(random() % (360 * 36000));
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%02ld%02ld%ld", tenths / 36000, tenths / 600 % 60,
                  tenths / 10 % 60, tenths % 10);
    const double bearing = i % 4 == 3 ? circle(random) : std::strtod(text, nullptr);
    const double distance = i % 16 == 15 ? special[random() % std::size(special)]
                                         : std::round(metres(random) * 1000) / 1000;
    double t = bearing;
    dms_to_radians(t);
    const double want_a = std::sin(wide(t)) * distance;
    const double want_b = std::cos(wide(t)) * distance;
    double a = bearing, b = distance;
    polar_to_offsets(a, b);
    if ((bits(a) != bits(want_a) || bits(b) != bits(want_b)) && ++differing <= 10)
      ADD_FAILURE() << "bearing " << bearing << " distance " << distance << ": " << a << " " << b
                    << ", want " << want_a << " " << want_b;
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace survey
