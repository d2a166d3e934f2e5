// From the observed figures to the plane of the coordinates and to height
// differences between marks.
//
// Plan: a horizontal distance is reduced to the grid by one combined
// factor for the site, the projection's point scale factor there times the
// reduction of the height to the ellipsoid, R / (R + h). Without a grid the
// factor is 1: a plane local system, as the reduction of the points uses.
//
// Height: the trigonometric height difference from the station mark to the
// target mark is hi + S cos z - ht, as the reduction of the points
// computes it; on a grid (the earth's surface, not a plane) it is
// corrected for the earth's curvature and the refraction of the line of
// sight, (1 - k) D^2 / 2R. Lengths are metres there (the earth's radius
// is).
#pragma once

#include <cmath>
#include <string>

#include "survey/stations/network.h"

namespace survey::companion {

constexpr double kEarthRadius = 6371000.0;  // metres, the mean radius
constexpr double kDefaultRefraction = 0.13;

struct Reductions {
  std::string crs;              // empty: a plane local system
  double scale_factor = 1;      // the projection's, at the site
  double height_factor = 1;     // R / (R + h)
  double ellipsoid_height = 0;  // h of the site: mean known height + geoid height
  double refraction = kDefaultRefraction;
  bool curvature = false;  // on a grid

  double combined_factor() const { return scale_factor * height_factor; }
};

// The factors for a site at this easting, northing and ellipsoidal height
// in `crs` (PROJ's point scale factor); UsageError for a CRS that is not
// a projected one PROJ knows.
Reductions grid_reductions(const std::string& crs, double easting, double northing,
                           double ellipsoidal_height, double refraction);

// The horizontal distance of a sighting on the grid (0 when none measured).
double plan_distance(const Sighting& s, const Reductions& r);
// Whether the sighting gives a height difference: a zenith angle, with the
// slope distance or, where none was measured, the horizontal distance
// between the two points' places.
// A sight within half a degree of the vertical (a zenith angle of 0, which
// is often what a record holds when none was read) gives no height over a
// distance not measured.
inline bool gives_height(const Sighting& s) {
  return s.has_zenith && (s.has_distance() || std::fabs(std::sin(s.zenith)) >= 0.01);
}

// A trigonometric height difference, station mark to target mark: hi + S
// cos z - ht with the slope distance, hi + D cot z - ht with the grid
// distance `grid_distance` between the points where none was measured.
// Its standard deviation from those of the distance and of the zenith
// angle (as good as a direction).
struct HeightDifference {
  double value = 0;
  double sigma = 0;
};
HeightDifference height_difference(const SetUp& setup, const Sighting& s, const Reductions& r,
                                   double grid_distance, double sigma_zenith,
                                   double sigma_distance_mm, double sigma_distance_ppm);

}  // namespace survey::companion
