// Traverses between known points and their misclosures before any
// adjustment: from a known station oriented on a known point, leg after
// leg (a direction back to the last station and one forward, with the
// distance measured from either end), to a known point; the same known
// point for a closed traverse. The bearing carried through the angles,
// compared with the closing known bearing at the end (where the last
// station sights a known point), is the angular misclosure; the end's
// computed position against its known one the linear misclosure, and the
// length over it the ratio 1:n.
#pragma once

#include <string>
#include <vector>

#include "survey/stations/earth.h"
#include "survey/stations/network.h"
#include "survey/stations/provisional.h"

namespace survey::companion {

struct Traverse {
  std::vector<std::string> stations;          // from the first known point to the last
  bool has_angular = false;                   // a closing bearing at the end
  double angular = 0;                         // radians, computed minus known
  int angles = 0;                             // the angles carried
  double misclosure_n = 0, misclosure_e = 0;  // computed minus known
  double length = 0;

  double linear() const;
  // n of 1:n; 0 when there is no misclosure.
  double ratio() const;
};

std::vector<Traverse> find_traverses(const Network& network, const Provisional& provisional,
                                     const Reductions& reductions);

}  // namespace survey::companion
