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
#include "common/angles.h"

#include <cmath>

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

void polar_to_offsets(double& a, double& b) {
  const double distance = b;
  dms_to_radians(a);
  const double t = a;
  // Sine and cosine of the stored radians taken in extended precision and
  // multiplied before the one rounding.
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
