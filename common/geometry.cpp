// Geometry and angle text of the survey library (see geometry.h). Numbers as in angles.cpp: each numbered step stores a
// double, and the operations within a step are carried out in long double
// (x87 extended) in the order written, every double operand widened
// explicitly so that no compiler choice changes a digit.
#include "common/geometry.h"

#include <cmath>

#include "common/angles.h"
#include "common/number_text.h"
#include "common/text.h"

namespace survey {
namespace {


// The last `width` digits of a whole number, zeros in front: 7 gives "07"
// for two digits, 1234 gives "234" for three.
std::string zero_filled(double value, int width) {
  int digits = 1;
  double limit = 10;
  while (digits < width && !(value < limit)) {
    ++digits;
    limit *= 10;
  }
  return std::string(width - digits, '0') + text_right(number_text(value), digits);
}

}  // namespace

void offset_point(const double& pe, const double& pn, double& a, double& b) {
  polar_to_offsets(a, b);
  a = wide(a) + pe;
  b = wide(b) + pn;
}

void join_points(const double& pe, const double& pn, double& a, double& b) {
  a = wide(a) - pe;
  b = wide(b) - pn;
  offsets_to_polar(a, b);
}

void reduce_slope_distance(double& a, double& b, const double& c) {
  // The zenith angle taken as a bearing: its "easting" is the horizontal
  // component, its "northing" the vertical one.
  polar_to_offsets(a, b);
  const double vertical = b;
  b = std::fabs(a);
  a = wide(vertical) - c;
}

double guarded_fraction(double x) {
  // The sum is formed in extended precision and rounded once; the fraction
  // itself is exact.
  return wide(x) - std::trunc(x) + 1.0L / 1e14L;
}

void format_dms_text(double& a, std::string& s) {
  const bool negative = a < 0;
  if (negative) a = -a;
  const std::string degrees = number_text(std::trunc(a)) + ".";
  // Each product is truncated as formed in extended precision and only
  // then stored. The guard saves the digits of angles stored just below a
  // boundary (45.3 has the fraction 0.29999999999999716, and would read
  // 29 minutes); from 128 degrees on the error of the stored angle can
  // exceed it, and 359.5959 reads " 359.59589".
  const double minutes = std::trunc(100 * wide(guarded_fraction(a)));
  const double v = 100 * wide(guarded_fraction(a));
  const double tenths = std::trunc(1000 * wide(guarded_fraction(v)));
  s = degrees + zero_filled(minutes, 2) + zero_filled(tenths, 3);
  if (negative) {
    s = "-" + s.substr(1);
    a = -a;
  }
}

}  // namespace survey
