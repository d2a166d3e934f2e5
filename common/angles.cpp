// Angle routines of the survey library (see angles.h).
//
// How the digits are fixed: every numbered step of a routine ends by storing
// a double, and the operations within the step are carried out in long
// double (the x87 extended format, 64-bit significand) in the order they are
// written, then rounded once. The turn constants are formed from atan(1) in
// extended precision each time they are used: a quarter turn is
// 2 x atan(1), a half turn 4 x atan(1), a full turn 8 x atan(1), a degree
// atan(1) / 45. No step is left to the compiler: every double operand is
// widened explicitly, so the result does not depend on optimisation, FMA
// contraction or the floating-point unit the compiler would pick for double.
// Stored angles, the DAT and CTL files and the printed listings carry these
// digits, so the same data must always give the same last digit.
//
// The one exception, for speed, is a step whose extended result is exact:
// the fraction of a double (x - trunc(x)) and the product of such a
// fraction, at most 53 significant bits, by 60 or 100, at most 7 bits, fit
// the 64-bit significand whole, so rounding them once to double gives the
// correctly rounded double result, which is what double arithmetic gives.
// These steps are written in double; they spare the conversion of every
// operand to the x87 and back, a third of the conversions' time. No step
// in double has an addition after a product that could be fused.
//
// The sine and cosine of polar_to_offsets are the C library's extended
// ones; a series of our own stands in for them only where it gives the same
// stored double (see there).
#include "common/angles.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace survey {
namespace {

Extended atan_one() { return std::atan(1.0L); }

// The common frame of the three two-angle routines: both angles into
// radians, c from them, then all three back to packed DMS. The angles'
// round trip is visible to the caller.
template <typename Combine>
void combine_angles(double& a, double& b, double& c, Combine combine) {
  dms_to_radians(a);
  dms_to_radians(b);
  c = combine(a, b);
  radians_to_dms(a);
  radians_to_dms(b);
  radians_to_dms(c);
}

}  // namespace

Extended full_turn() { return 8 * atan_one(); }
Extended half_turn() { return 4 * atan_one(); }
Extended quarter_turn() { return 2 * atan_one(); }

void dms_to_radians(double& a) {
  const bool negative = a < 0;
  if (negative) a = -a;
  // Exact in double (see above); a is not negative here, so its floor is
  // its whole part.
  const double degrees = std::trunc(a);
  const double m = 100 * (a - degrees);
  double mm = std::floor(m);
  double ss = 100 * (m - mm);
  // Seconds of exactly 60 count as one more minute below; anything above is
  // taken for a mistyped angle and dropped to the next whole minute (a
  // whole number below 100, exact in double).
  if (ss > 60) {
    mm = mm + 1;
    ss = 0;
  }
  const double t = wide(ss) / 60 + mm;
  const double d = wide(t) / 60;
  // Degrees times atan(1), divided by 45, rounded once: a degree is never
  // stored as a double of its own. The seconds left over from the stored
  // fraction take part too: 30.3 is stored as 30.30000000000000071, its
  // 7E-12 seconds survive, and the result is 0.5323254218582706 where an
  // exact 30.5 degrees would give ...705.
  a = ((wide(d) + degrees) * atan_one()) / 45;
  if (negative) a = -a;
}

void radians_to_dms(double& a) {
  // Divided by the extended atan(1), not a double of it: in double, 30.18
  // through radians and back would come out 30.18 instead of 30.176.
  a = (45 * wide(a)) / atan_one();
  // Exact in double (see above).
  const double degrees = std::trunc(a);
  const double m = 60 * (a - degrees);
  const double minutes = std::trunc(m);
  const double s = 60 * (m - minutes);
  // Minutes, degrees and seconds summed in extended precision and rounded
  // once (350 + 20 gives 9.595999999999991; summed in double, ...989).
  // Nothing is rounded to whole minutes or seconds, so a value just below a
  // boundary stays below it: 9 degrees 59 minutes 59.99999 seconds, not 10.
  a = minutes / wide(100) + degrees + wide(s) / 10000;
}

double bearing_sum_radians(double ra, double rb) {
  double sum = wide(rb) + ra;
  // Compared with the extended full turn: the sum of two stored half turns
  // lies just below it, so 180 + 180 stays one full turn, 360. The turn
  // taken off is the extended one as well (with a double turn, 350 + 20
  // would end in ...995 instead of 9.595999999999991).
  if (sum > full_turn()) sum = wide(sum) - full_turn();
  return sum;
}

void add_bearings(double& a, double& b, double& c) { combine_angles(a, b, c, bearing_sum_radians); }

void subtract_bearings(double& a, double& b, double& c) {
  combine_angles(a, b, c, [](double ra, double rb) {
    double difference = wide(ra) - rb;
    if (difference < 0) difference = wide(difference) + full_turn();
    return difference;
  });
}

void subtract_angles(double& a, double& b, double& c) {
  combine_angles(a, b, c, [](double ra, double rb) -> double { return wide(ra) - rb; });
}

namespace {

// pi/2 in three parts. The first two have so few bits (33 and 31) that k
// times them is exact for the few quarter turns of an angle below 8
// radians, and so are the two subtractions from the angle (see
// quick_sine_cosine); the third is the next 64 bits, rounded.
constexpr Extended kHalfPi1 = 0x1.921fb544p0L;
constexpr Extended kHalfPi2 = 0x42d18469p-64L;
constexpr Extended kHalfPi3 = 0x898cc51701b839a2p-128L;
constexpr Extended kTwoOverPi = 0.636619772367581343075535053490057448L;

// The Taylor series of sine and cosine on a quarter turn about zero, up to
// the terms of r^19 and r^18: the first term left out is below a tenth of
// the last place of the extended result for |r| <= pi/4. The factorials up
// to 20! are exact in extended; each reciprocal is rounded once.
template <int kFirst>
constexpr std::array<Extended, 9> reciprocal_factorials() {
  std::array<Extended, 9> terms{};
  Extended factorial = 1;
  for (int n = 2; n < kFirst; ++n) factorial *= n;
  for (int i = 0, n = kFirst; i < 9; ++i, n += 2) {
    factorial *= n;
    terms[static_cast<std::size_t>(i)] = 1 / factorial;
    factorial *= n + 1;
  }
  return terms;
}
constexpr auto kSineTerms = reciprocal_factorials<3>();    // 1/3!, 1/5! ... 1/19!
constexpr auto kCosineTerms = reciprocal_factorials<2>();  // 1/2!, 1/4! ... 1/18!

// terms[0] - z (terms[1] - z (... - z terms[8])), from the innermost out.
Extended alternating_sum(const std::array<Extended, 9>& terms, Extended z) {
  Extended sum = terms[8];
  for (int i = 7; i >= 0; --i) sum = terms[static_cast<std::size_t>(i)] - z * sum;
  return sum;
}

// The stored product of an extended sine or cosine and a distance: rounded
// to extended, then to double.
double stored_product(Extended f, double distance) { return f * wide(distance); }

// The stored product that every value within `error` of `f` gives, when
// they all give the same one: the two roundings never turn the order of
// two products, so the products at the ends of the interval decide. False
// when they differ, in sign too (a zero distance, a tiny product).
bool product_within(Extended f, Extended error, double distance, double& product) {
  const double low = stored_product(f - error, distance);
  const double high = stored_product(f + error, distance);
  if (!(low == high) || std::signbit(low) != std::signbit(high)) return false;
  product = low;
  return true;
}

}  // namespace

bool quick_sine_cosine(double t, Extended& sine, Extended& cosine) {
  if (!(std::fabs(t) <= 8)) return false;  // a NaN too
  // t less k quarter turns, |r| <= pi/4. For k = 0, r is t. Otherwise |t|
  // is at least pi/4, a multiple of 2^-53; k * kHalfPi1 (36 bits) is exact,
  // and t less it is a multiple of 2^-53 below 1, so exact as well; so is
  // k * kHalfPi2 (34 bits), and the difference, a multiple of 2^-64 below
  // 1. Only the last step rounds.
  const std::int64_t k = nearest_integer(wide(t) * kTwoOverPi);
  const Extended quarters = static_cast<Extended>(k);
  const Extended r = ((wide(t) - quarters * kHalfPi1) - quarters * kHalfPi2) - quarters * kHalfPi3;
  const Extended z = r * r;
  const Extended s = r - r * z * alternating_sum(kSineTerms, z);
  const Extended c = 1 - z * alternating_sum(kCosineTerms, z);
  // Each quarter turn takes the sine to the cosine and the cosine to the
  // sine negated.
  const Extended turned[] = {s, c, -s, -c};
  sine = turned[k & 3];
  cosine = turned[(k + 1) & 3];
  return true;
}

void polar_to_offsets(double& a, double& b) {
  const double distance = b;
  dms_to_radians(a);
  const double t = a;
  // Sine and cosine of the stored radians taken in extended precision and
  // multiplied before the one rounding, as the C library's sin and cos of a
  // long double give them. Those reduce every angle beyond pi/4 by their
  // general method for any size of angle, the most of an observation's
  // time; the series above is within two units of the last place of them
  // (the tests hold it to that), and 8 to 16 units either side of it
  // still round to one stored double in all but a few per cent of
  // products. Only those take the library's.
  Extended sine = 0, cosine = 0;
  if (quick_sine_cosine(t, sine, cosine)) {
    const auto error = [](Extended f) { return std::fabs(f) * 0x1p-60L + 0x1p-120L; };
    double easting = 0, northing = 0;
    if (product_within(sine, error(sine), distance, easting) &&
        product_within(cosine, error(cosine), distance, northing)) {
      a = easting;
      b = northing;
      return;
    }
  }
  a = std::sin(wide(t)) * distance;
  b = std::cos(wide(t)) * distance;
}

void offsets_to_polar(double& a, double& b) {
  // The quadrant rules: atan gives -90 to 90 degrees of a / b; a half turn
  // lifts the negative half, and another puts the western half (easting
  // difference zero or negative) opposite. A line due north (a = 0, b > 0)
  // gets one more half turn and reads 360, not 0; b = 0 never divides.
  // A negative zero easting difference compares equal to zero.
  double t;
  if (b == 0) {
    t = quarter_turn();
  } else {
    t = std::atan(wide(a) / b);
    if (t < 0) t = wide(t) + half_turn();
  }
  if (a <= 0) t = wide(t) + half_turn();
  if (a == 0 && b > 0) t = wide(t) + half_turn();
  b = std::sqrt(wide(a) * a + wide(b) * b);
  radians_to_dms(t);
  a = t;
}

}  // namespace survey
