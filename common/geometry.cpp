// Geometry, text and record routines of the survey library (see
// geometry.h). Numbers as in angles.cpp: each numbered step stores a
// double, and the operations within a step are carried out in long double
// (x87 extended) in the order written, every double operand widened
// explicitly so that no compiler choice changes a digit.
#include "common/geometry.h"

#include <cmath>

#include "common/angles.h"
#include "common/number_text.h"
#include "common/record_fields.h"
#include "common/text.h"
#include "platform/tool_error.h"

namespace survey {
namespace {

using Extended = long double;

Extended wide(double x) { return static_cast<Extended>(x); }

// A coordinate record begins with three doubles: northing, easting, height.
// The first is 0 in every record past the end of the data.
constexpr int kCoordinateFields = 3;
constexpr int kCoordinateBytes = kCoordinateFields * kDoubleBytes;
// The classic search covers records 1 to 4000; beyond that it goes on by
// doubling this bound.
constexpr double kSearchBound = 4000;

bool record_filled(RandomFile& f, double n) {
  return get_double(f.read(n), 0) != 0;
}

// Bisection between lo (a filled record, or 0) and hi (a free record, or
// the search bound): returns hi once the two are neighbours.
double first_free_between(RandomFile& f, double lo, double hi) {
  for (;;) {
    const double r = std::floor((wide(lo) + hi) / 2);
    if (record_filled(f, r)) {
      lo = r;
    } else {
      hi = r;
    }
    if (wide(hi) - lo <= 1) return hi;
  }
}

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

void find_data_end(RandomFile& f, double& r) {
  if (f.record_length() < kCoordinateBytes) throw ToolError(err::kFieldOverflow);
  r = first_free_between(f, 0, kSearchBound);
  // Below the bound the bisection has found the first free record. At the
  // bound it cannot tell a file of 3999 points from a longer one, and
  // taking 4000 would overwrite points: when record 4000 is filled, double
  // the bound until a free record is met and bisect the last step. A run
  // too long for record numbers ends in ToolError 63 from the read.
  if (r < kSearchBound || !record_filled(f, kSearchBound)) return;
  double lo = kSearchBound;
  double hi = 2 * kSearchBound;
  while (record_filled(f, hi)) {
    lo = hi;
    hi = 2 * hi;
  }
  r = first_free_between(f, lo, hi);
}

void code_table_entry(const std::vector<std::string>& table, double n, std::string& s) {
  // Two-digit codes whose units digit runs 0 to 5: entry 6 x tens + units + 1.
  const double index = wide(n) + 1 - 4 * std::floor(wide(n) / 10);
  // Codes the table has no entry for give the empty text, and nothing
  // outside the table is read: 96 to 99 and above (past entry 60), any
  // negative code (codes are never negative; the formula would give -1 to
  // -4 the entries 4 to 1), a NaN from a damaged record.
  const long long size = static_cast<long long>(table.size());
  const bool near_table = n >= 0 && index < static_cast<double>(size) + 1;
  const long long entry = near_table ? whole_number(index) : 0;
  if (entry < 1 || entry > size) {
    s.clear();
    return;
  }
  s = table[static_cast<std::size_t>(entry - 1)];
}

void split_code_digits(double& a, double& b, double& c, double& d) {
  b = std::floor(wide(a) / 100);
  a = wide(a) - 100 * wide(b);
  c = std::floor(wide(a) / 10);
  d = wide(a) - 10 * wide(c);
}

}  // namespace survey
