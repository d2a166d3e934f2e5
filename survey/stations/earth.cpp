#include "survey/stations/earth.h"

#include <cmath>

#include "survey/grid/transform.h"

namespace survey::companion {

Reductions grid_reductions(const std::string& crs, double easting, double northing,
                           double ellipsoidal_height, double refraction) {
  Reductions r;
  r.crs = crs;
  r.refraction = refraction;
  r.curvature = true;
  r.ellipsoid_height = ellipsoidal_height;
  r.scale_factor = point_scale_factor(crs, easting, northing);
  r.height_factor = kEarthRadius / (kEarthRadius + ellipsoidal_height);
  return r;
}

double plan_distance(const Sighting& s, const Reductions& r) {
  return s.has_distance() ? s.horizontal_distance() * r.combined_factor() : 0;
}

double height_difference(const SetUp& setup, const Sighting& s, const Reductions& r) {
  const long double d = s.horizontal_distance();
  const long double curvature =
      r.curvature ? (1.0L - r.refraction) * d * d / (2.0L * kEarthRadius) : 0;
  const long double rise = s.slope_distance * std::cos(static_cast<long double>(s.zenith));
  return static_cast<double>(setup.instrument_height + rise - s.target_height + curvature);
}

}  // namespace survey::companion
