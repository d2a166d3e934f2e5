// Geometry of the survey library: points and slopes built on the angle
// routines (angles.h), and the fixed-width text of a packed DMS angle
// written into the control files.
//
// Contract: as in angles.h, the routines work on their caller's variables
// in place (angles round-trip through radians), with the same fixed digits;
// pe, pn and the height c are only read. Nothing fails.
#pragma once

#include <string>


namespace survey {

// In: point (pe, pn), a bearing (packed DMS), b distance. Out: a easting,
// b northing of the point that bearing and distance reach.
void offset_point(const double& pe, const double& pn, double& a, double& b);
// In: point (pe, pn), a easting and b northing of a second point. Out:
// a bearing from the first to the second (packed DMS, due north 360),
// b distance.
void join_points(const double& pe, const double& pn, double& a, double& b);
// In: a zenith angle (packed DMS), b slope distance, c height to subtract.
// Out: a = b x cos(zenith) - c, b = |b x sin(zenith)| (the horizontal
// distance, positive on either face).
void reduce_slope_distance(double& a, double& b, const double& c);

// x - trunc(x) + 1E-14: a fraction stored just below a digit boundary still
// gives that digit when multiplied by 100 or 1000 and truncated.
double guarded_fraction(double x);

// s = the angle as blank or "-", whole degrees, ".", two digits of minutes,
// two of seconds and one of tenths, cut, not rounded: 123.45305 gives
// " 123.45305", -12.3 gives "-12.30000". a is unchanged on return.
void format_dms_text(double& a, std::string& s);

}  // namespace survey
