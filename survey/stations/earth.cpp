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

HeightDifference height_difference(const SetUp& setup, const Sighting& s, const Reductions& r,
                                   double grid_distance, double sigma_zenith,
                                   double sigma_distance_mm, double sigma_distance_ppm) {
  const long double z = s.zenith;
  const bool measured = s.has_distance();
  const long double d = measured ? s.horizontal_distance() : grid_distance / r.combined_factor();
  const long double curvature =
      r.curvature ? (1.0L - r.refraction) * d * d / (2.0L * kEarthRadius) : 0;
  const long double along = measured ? s.slope_distance : d;  // the length the angle turns
  // Over a distance not measured: D cot z on the first face, the same on
  // the second (z above 180 degrees), as |S sin z| is the same on both.
  const long double cot = std::cos(z) / std::fabs(std::sin(z));
  const long double rise = measured ? along * std::cos(z) : d * cot;
  const long double sigma_length = sigma_distance_mm / 1000 + sigma_distance_ppm * 1e-6L * along;
  // d rise / d length and d rise / d z.
  const long double by_length = measured ? std::cos(z) : cot;
  const long double by_zenith = measured ? along * std::sin(z) : d / (std::sin(z) * std::sin(z));
  HeightDifference h;
  h.value = static_cast<double>(setup.instrument_height + rise - s.target_height + curvature);
  h.sigma = static_cast<double>(std::hypot(by_length * sigma_length, by_zenith * sigma_zenith));
  return h;
}

}  // namespace survey::companion
