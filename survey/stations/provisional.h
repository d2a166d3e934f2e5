// Provisional coordinates of the stations the observations reach, by the
// plain methods a surveyor would use by hand, each named for the report:
// polar from an oriented station on a known point (a traverse leg when the
// station is itself computed), resection on two known points with
// distances or on three with directions, intersection of directions from
// two oriented stations. Heights by trigonometric height differences from
// a point of known height, either way along the line of sight.
//
// A station that none of them reaches is named with what it lacks ("T2:
// one direction to a known point; needs a distance or a second known
// point"); the adjustment leaves it out, with every sighting of it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "survey/stations/earth.h"
#include "survey/stations/network.h"

namespace survey::companion {

// A point of the adjustment: a known point held fixed, or a station to
// compute (a set-up's station or a sighted point that is not known).
struct NetworkPoint {
  std::string name;
  double northing = 0;
  double easting = 0;
  double height = 0;
  bool fixed = false;       // held at its known coordinates
  bool located = false;     // a plan position (fixed points always)
  bool has_height = false;  // a height (fixed points always)
  std::string method;       // how the provisional position came: "polar from CP1"
  std::string height_method;
};

struct Provisional {
  std::vector<NetworkPoint> points;       // the known points first, in their file's order
  std::map<std::string, int> index;       // by name
  std::vector<std::string> undetermined;  // one message a station, in order
  std::vector<std::string> without_height;

  const NetworkPoint* find(const std::string& name) const {
    const auto at = index.find(name);
    return at == index.end() ? nullptr : &points[at->second];
  }
};

// `held` names the known points held fixed; empty: every known point. A
// known point not held is a station to compute that starts at its known
// coordinates.
Provisional provisional_coordinates(const Network& network, const std::vector<std::string>& held,
                                    const Reductions& reductions);

// Plane geometry of the grid: bearings clockwise from north in radians,
// in [0, 2 pi).
double bearing_between(double from_n, double from_e, double to_n, double to_e);
// An angle brought into (-pi, pi].
double wrapped(double angle);

}  // namespace survey::companion
