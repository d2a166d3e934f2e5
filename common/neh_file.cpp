#include "common/neh_file.h"

#include <cmath>

#include "common/angles.h"
#include "common/record_fields.h"
#include "platform/tool_error.h"

namespace survey {
namespace {

// A coordinate record begins with three doubles: northing, easting, height.
// The first is 0 in every record past the end of the data.
constexpr int kCoordinateFields = 3;
constexpr int kCoordinateBytes = kCoordinateFields * kDoubleBytes;
// The bisection first covers records 1 to 4000; a file that fills them all
// is searched on by doubling this bound.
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

}  // namespace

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

}  // namespace survey
