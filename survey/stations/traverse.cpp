#include "survey/stations/traverse.h"

#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>

namespace survey::companion {

double Traverse::linear() const { return std::hypot(misclosure_n, misclosure_e); }
double Traverse::ratio() const { return linear() > 0 ? length / linear() : 0; }

namespace {

class Finder {
 public:
  Finder(const Network& network, const Provisional& provisional, const Reductions& reductions)
      : network_(network), provisional_(provisional) {
    for (std::size_t k = 0; k < network.setups.size(); ++k) {
      const SetUp& s = network.setups[k];
      setups_[s.station].push_back(&s);
      for (const Sighting& x : s.sightings)
        if (const double d = plan_distance(x, reductions); d > 0) {
          sum_[key(s.station, x.target)] += d;
          ++count_[key(s.station, x.target)];
        }
    }
  }

  std::vector<Traverse> find() {
    std::vector<Traverse> found;
    std::set<std::set<std::string>> seen;
    for (const SetUp& start : network_.setups) {
      if (!fixed(start.station)) continue;
      const std::optional<double> w = orientation_on_known(start);
      if (!w) continue;
      // Legs measured from this end first: the traverse runs the way it
      // was observed.
      std::vector<const Sighting*> legs;
      for (const bool own : {true, false})
        for (const Sighting& x : start.sightings)
          if (x.has_distance() == own && !fixed(x.target)) legs.push_back(&x);
      for (const Sighting* x : legs) {
        const Sighting& leg = *x;
        std::optional<Traverse> t = walk(start, *w + leg.direction, leg.target);
        if (!t) continue;
        std::set<std::string> inner(t->stations.begin() + 1, t->stations.end() - 1);
        if (seen.insert(inner).second) found.push_back(std::move(*t));
      }
    }
    return found;
  }

 private:
  static std::pair<std::string, std::string> key(const std::string& a, const std::string& b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
  }
  bool fixed(const std::string& name) const {
    const NetworkPoint* p = provisional_.find(name);
    return p != nullptr && p->fixed;
  }
  std::optional<double> distance(const std::string& a, const std::string& b) const {
    const auto at = sum_.find(key(a, b));
    if (at == sum_.end()) return std::nullopt;
    return at->second / count_.at(key(a, b));
  }
  static const Sighting* sighting_of(const SetUp& s, const std::string& target) {
    for (const Sighting& x : s.sightings)
      if (x.target == target) return &x;
    return nullptr;
  }
  // The mean orientation of a set-up on a known point over its sightings
  // of other known points.
  std::optional<double> orientation_on_known(const SetUp& s) const {
    const NetworkPoint* from = provisional_.find(s.station);
    double sum_sin = 0, sum_cos = 0;
    int n = 0;
    for (const Sighting& x : s.sightings) {
      if (!fixed(x.target)) continue;
      const NetworkPoint* to = provisional_.find(x.target);
      const double w =
          bearing_between(from->northing, from->easting, to->northing, to->easting) - x.direction;
      sum_sin += std::sin(w), sum_cos += std::cos(w), ++n;
    }
    if (n == 0) return std::nullopt;
    return std::atan2(sum_sin, sum_cos);
  }

  std::optional<Traverse> walk(const SetUp& start, double bearing, std::string current) {
    Traverse t;
    t.stations.push_back(start.station);
    t.angles = 1;
    const NetworkPoint* a = provisional_.find(start.station);
    double n = a->northing, e = a->easting;
    std::string previous = start.station;
    std::set<std::string> visited{start.station};
    for (;;) {
      const std::optional<double> d = distance(previous, current);
      if (!d) return std::nullopt;
      n += *d * std::cos(bearing);
      e += *d * std::sin(bearing);
      t.length += *d;
      t.stations.push_back(current);
      if (fixed(current)) break;
      if (!visited.insert(current).second) return std::nullopt;
      // The set-up on this station that sights the last one and exactly
      // one further station, or else exactly one known point, the end (a
      // check shot to a known point on the way is not a leg): the angle
      // between them carries the bearing on.
      const Sighting* back = nullptr;
      const Sighting* ahead = nullptr;
      const auto it = setups_.find(current);
      if (it == setups_.end()) return std::nullopt;
      for (const bool to_known : {false, true}) {
        for (const SetUp* s : it->second) {
          const Sighting* b = sighting_of(*s, previous);
          if (b == nullptr) continue;
          for (const Sighting& x : s->sightings) {
            if (x.target == previous || fixed(x.target) != to_known || !distance(current, x.target))
              continue;
            if (ahead != nullptr && ahead->target != x.target) return std::nullopt;  // a branch
            back = b, ahead = &x;
          }
        }
        if (ahead != nullptr) break;
      }
      if (ahead == nullptr) return std::nullopt;
      bearing = bearing + std::numbers::pi - back->direction + ahead->direction;
      ++t.angles;
      previous = current;
      current = ahead->target;
    }
    if (t.stations.size() < 3) return std::nullopt;
    const NetworkPoint* end = provisional_.find(current);
    t.misclosure_n = n - end->northing;
    t.misclosure_e = e - end->easting;
    // The closing bearing: the end station's set-up sights the last
    // station and a known point.
    if (const auto it = setups_.find(current); it != setups_.end()) {
      for (const SetUp* s : it->second) {
        const Sighting* back = sighting_of(*s, previous);
        if (back == nullptr) continue;
        for (const Sighting& x : s->sightings) {
          if (x.target == previous || !fixed(x.target)) continue;
          const NetworkPoint* c = provisional_.find(x.target);
          const double computed = bearing + std::numbers::pi - back->direction + x.direction;
          const double known =
              bearing_between(end->northing, end->easting, c->northing, c->easting);
          t.angular = wrapped(computed - known);
          t.has_angular = true;
          ++t.angles;
          return t;
        }
      }
    }
    return t;
  }

  const Network& network_;
  const Provisional& provisional_;
  std::map<std::string, std::vector<const SetUp*>> setups_;
  std::map<std::pair<std::string, std::string>, double> sum_;
  std::map<std::pair<std::string, std::string>, int> count_;
};

}  // namespace

std::vector<Traverse> find_traverses(const Network& network, const Provisional& provisional,
                                     const Reductions& reductions) {
  return Finder(network, provisional, reductions).find();
}

}  // namespace survey::companion
