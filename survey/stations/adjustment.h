// The least-squares adjustment of the network, in plan and in height, with
// the known points held fixed.
//
// Plan: each set-up's directions with one orientation unknown, and the
// horizontal distances on the grid; iterated from the provisional
// coordinates until no coordinate moves by 0.1 mm. Height: the
// trigonometric height differences, each weighted by what its distance and
// zenith angle contribute (sqrt((cos z sS)^2 + (S sin z sz)^2), the zenith
// angle as good as a direction).
//
// Each part has its a posteriori standard deviation of unit weight, its
// degrees of freedom and the one-sided chi-square test of the variance
// factor at 95 %: it fails when v'Pv is above the 95 % point; below the 5 %
// point the a priori standard deviations are pessimistic, which is said,
// not failed. Standardized residuals are v / sqrt(Qvv) with the a priori
// unit weight; the largest above 3 is flagged as a likely blunder. The
// stations' standard deviations and error ellipses (one sigma) come from
// the a priori unit weight when the test passes, and are scaled by the a
// posteriori one when it fails.
//
// Failure: std::runtime_error when the observations do not fix a station.
#pragma once

#include <string>
#include <vector>

#include "survey/stations/earth.h"
#include "survey/stations/network.h"
#include "survey/stations/provisional.h"

namespace survey::companion {

struct Weights {
  double direction = 3.0 / 206264.80624709636;  // radians
  double distance_mm = 3;                       // constant part, millimetres
  double distance_ppm = 2;

  double distance(double d) const { return distance_mm / 1000 + distance_ppm * 1e-6 * d; }
};

enum class ObservationKind { direction, distance, height_difference };

struct Residual {
  ObservationKind kind = ObservationKind::direction;
  std::string from, to, where;
  double observed = 0;  // radians, or the reduced length
  double residual = 0;  // adjusted minus observed, same unit
  double sigma = 0;     // a priori
  double redundancy = 0;
  double standardized = 0;
  bool tested = false;  // false when the observation has no redundancy
};

struct TestResult {
  int observations = 0;
  int unknowns = 0;
  int degrees_of_freedom = 0;
  double vtpv = 0;
  double sigma0 = 0;  // a posteriori; 0 without degrees of freedom
  double lower = 0;   // the chi-square 5 % and 95 % points
  double upper = 0;
  bool passes = true;
  bool pessimistic = false;
  int iterations = 0;
  bool converged = true;
};

struct AdjustedStation {
  int point = 0;  // in the provisional points
  double northing = 0, easting = 0, height = 0;
  bool has_height = false;
  double sigma_n = 0, sigma_e = 0, sigma_h = 0;  // standard deviations (sigma_h NaN: not adjusted)
  double major = 0, minor = 0, major_bearing = 0;  // the error ellipse, bearing in radians
};

struct Adjustment {
  std::vector<AdjustedStation> stations;  // every computed station that was located
  std::vector<Residual> residuals;        // plan first, then height
  TestResult plan, height;
  int flagged = -1;    // the residual flagged as a likely blunder, or -1
  double largest = 0;  // the largest standardized residual's size
  bool passes() const { return plan.passes && height.passes && plan.converged; }
};

Adjustment adjust(const Network& network, const Provisional& provisional,
                  const Reductions& reductions, const Weights& weights);

}  // namespace survey::companion
