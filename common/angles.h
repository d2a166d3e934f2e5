// Angle routines of the survey library: packed DMS angles and radians,
// bearing arithmetic and the two conversions between a bearing with a
// distance and the easting and northing differences they span.
//
// Packed DMS is the one angle form of the suite: a double whose integer part
// is degrees and whose decimals are two digits of minutes, two of seconds
// and further digits of fractions of a second (123.45305 is 123 degrees
// 45 minutes 30.5 seconds; a negative value is the whole angle negated).
// Bearings are whole-circle, clockwise from north; exactly one full turn
// (360) can occur and is kept.
//
// Contract: every routine works on its caller's variables in place. Angle
// arguments make the round trip to radians and back, so after a call they
// hold the round-tripped value, which may differ from the input in the last
// digits; callers rely on that. The digits are fixed: each step rounds to
// double, and within a step the work is done in x87 extended precision.
// No routine fails or keeps state between calls.
#pragma once

#include "common/extended.h"

namespace survey {

// The turn constants, formed from the extended atan(1): a full turn
// 8 x atan(1), a half turn 4 x atan(1), a quarter turn 2 x atan(1).
Extended full_turn();
Extended half_turn();
Extended quarter_turn();

// a: packed DMS in, radians out. Seconds above 60 are not carried: the
// angle drops to the next whole minute (10.4575 gives 10 degrees 46 minutes).
void dms_to_radians(double& a);
// a: radians in, packed DMS out, with no rounding of any part (30.18 through
// radians and back is 30.176, that is 30 degrees 17 minutes 60 seconds).
void radians_to_dms(double& a);

// c = a + b, less one turn when above one turn.
void add_bearings(double& a, double& b, double& c);
// The same sum of two bearings already in radians, returned in radians: for
// a caller that holds one of them in radians from an earlier conversion.
double bearing_sum_radians(double ra, double rb);
// c = a - b, plus one turn when below 0.
void subtract_bearings(double& a, double& b, double& c);
// c = a - b, not normalised (may be negative).
void subtract_angles(double& a, double& b, double& c);

// In: a bearing (packed DMS), b distance. Out: a easting difference,
// b northing difference.
void polar_to_offsets(double& a, double& b);
// The sine and cosine of t radians, within two units of the last place of
// the C library's extended ones, for |t| <= 8; false for any other t.
// polar_to_offsets takes them where they settle the stored double.
bool quick_sine_cosine(double t, Extended& sine, Extended& cosine);
// In: a easting difference, b northing difference. Out: a bearing (packed
// DMS), b distance. Due north gives 360, a zero line 270 with distance 0.
void offsets_to_polar(double& a, double& b);

}  // namespace survey
