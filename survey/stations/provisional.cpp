#include "survey/stations/provisional.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>

namespace survey::companion {

constexpr double kPi = std::numbers::pi;

double wrapped(double angle) {
  angle = std::remainder(angle, 2 * kPi);
  return angle <= -kPi ? angle + 2 * kPi : angle;
}

double bearing_between(double from_n, double from_e, double to_n, double to_e) {
  const double b = std::atan2(to_e - from_e, to_n - from_n);
  return b < 0 ? b + 2 * kPi : b;
}

namespace {

struct Plane {
  double n = 0;
  double e = 0;
};

// The work of one computation: the points, the orientations found so far,
// and the distances between pairs of points from either end.
class Solver {
 public:
  Solver(const Network& network, const std::vector<std::string>& held, const Reductions& r)
      : network_(network), reductions_(r), orientation_(network.setups.size()) {
    const std::set<std::string> held_names(held.begin(), held.end());
    for (const KnownPoint& k : network.known) {
      NetworkPoint p = named(k.name);
      p.northing = k.northing;
      p.easting = k.easting;
      p.height = k.height;
      p.fixed = held.empty() || held_names.count(k.name) != 0;
      p.located = p.has_height = true;
      p.method = p.fixed ? "known" : "known, not held fixed";
      p.height_method = p.method;
      add(p);
    }
    for (const SetUp& s : network.setups) {
      add(named(s.station));
      for (const Sighting& x : s.sightings) add(named(x.target));
    }
    for (const SetUp& s : network.setups)
      for (const Sighting& x : s.sightings) {
        const double d = plan_distance(x, reductions_);
        if (d <= 0) continue;
        distances_.emplace(std::make_pair(s.station, x.target), d);
        distances_.emplace(std::make_pair(x.target, s.station), d);
      }
  }

  Provisional solve() {
    while (polar() || resection() || intersection()) {
    }
    while (heights()) {
    }
    for (const NetworkPoint& p : out_.points) {
      if (!p.located)
        out_.undetermined.push_back(lacking(p.name));
      else if (!p.has_height)
        out_.without_height.push_back(p.name);
    }
    return std::move(out_);
  }

 private:
  static NetworkPoint named(const std::string& name) {
    NetworkPoint p;
    p.name = name;
    return p;
  }
  void add(NetworkPoint p) {
    if (const auto at = out_.index.find(p.name); at != out_.index.end()) {
      // A name twice in the STN file: the later record holds, as the raw
      // reader looks it up.
      if (p.located) out_.points[at->second] = p;
      return;
    }
    out_.index.emplace(p.name, static_cast<int>(out_.points.size()));
    out_.points.push_back(std::move(p));
  }
  NetworkPoint& point(const std::string& name) { return out_.points[out_.index.at(name)]; }
  Plane at(const std::string& name) {
    const NetworkPoint& p = point(name);
    return {p.northing, p.easting};
  }
  bool located(const std::string& name) { return point(name).located; }
  std::optional<double> distance(const std::string& a, const std::string& b) const {
    const auto d = distances_.find({a, b});
    if (d == distances_.end()) return std::nullopt;
    return d->second;
  }
  void locate(const std::string& name, Plane p, std::string method) {
    NetworkPoint& x = point(name);
    x.northing = p.n;
    x.easting = p.e;
    x.located = true;
    x.method = std::move(method);
  }
  std::string from_words(const std::string& station) {
    return (point(station).fixed ? "polar from " : "traverse leg from ") + station;
  }

  // The orientation of a set-up on a located station: the mean of bearing
  // minus direction over its sightings of located points.
  std::optional<double> orientation(std::size_t k) {
    if (orientation_[k]) return orientation_[k];
    const SetUp& s = network_.setups[k];
    if (!located(s.station)) return std::nullopt;
    const Plane from = at(s.station);
    double sum_sin = 0, sum_cos = 0;
    int count = 0;
    for (const Sighting& x : s.sightings) {
      if (!located(x.target)) continue;
      const Plane to = at(x.target);
      const double w = bearing_between(from.n, from.e, to.n, to.e) - x.direction;
      sum_sin += std::sin(w);
      sum_cos += std::cos(w);
      ++count;
    }
    if (count == 0) return std::nullopt;
    orientation_[k] = std::atan2(sum_sin, sum_cos);
    return orientation_[k];
  }

  bool polar() {
    bool found = false;
    for (std::size_t k = 0; k < network_.setups.size(); ++k) {
      const SetUp& s = network_.setups[k];
      const std::optional<double> w = orientation(k);
      if (!w) continue;
      const Plane from = at(s.station);
      for (const Sighting& x : s.sightings) {
        if (located(x.target)) continue;
        const std::optional<double> d = distance(s.station, x.target);
        if (!d) continue;
        const double b = *w + x.direction;
        locate(x.target, {from.n + *d * std::cos(b), from.e + *d * std::sin(b)},
               from_words(s.station));
        found = true;
      }
    }
    return found;
  }

  // The set-up's sightings of located points, one a point.
  std::vector<const Sighting*> to_located(const SetUp& s) {
    std::vector<const Sighting*> list;
    std::set<std::string> seen;
    for (const Sighting& x : s.sightings)
      if (located(x.target) && seen.insert(x.target).second) list.push_back(&x);
    return list;
  }

  bool resection() {
    for (const SetUp& s : network_.setups) {
      if (located(s.station)) continue;
      const std::vector<const Sighting*> seen = to_located(s);
      std::vector<const Sighting*> measured;
      for (const Sighting* x : seen)
        if (distance(s.station, x->target)) measured.push_back(x);
      if (measured.size() >= 2 && by_distances(s, measured)) return true;
      if (seen.size() >= 3 && by_directions(s, seen)) return true;
    }
    return false;
  }

  // Two circles about known points, the side picked by the angle between
  // them observed at the station.
  bool by_distances(const SetUp& s, const std::vector<const Sighting*>& measured) {
    for (std::size_t i = 0; i < measured.size(); ++i)
      for (std::size_t j = i + 1; j < measured.size(); ++j) {
        const Sighting& a = *measured[i];
        const Sighting& b = *measured[j];
        const Plane pa = at(a.target), pb = at(b.target);
        const double ra = *distance(s.station, a.target), rb = *distance(s.station, b.target);
        const double dn = pb.n - pa.n, de = pb.e - pa.e, d = std::hypot(dn, de);
        if (d < 1e-6) continue;
        const double along = (ra * ra - rb * rb + d * d) / (2 * d);
        const double across2 = ra * ra - along * along;
        // Circles that do not meet, or meet at too flat an angle to fix
        // the point.
        if (across2 < 0.0 || std::sqrt(across2) < 0.05 * std::min(ra, rb)) continue;
        const double across = std::sqrt(across2);
        const double observed = wrapped(b.direction - a.direction);
        std::optional<Plane> best;
        double best_error = 0;
        for (const double side : {1.0, -1.0}) {
          const Plane p{pa.n + along * dn / d - side * across * de / d,
                        pa.e + along * de / d + side * across * dn / d};
          const double angle = wrapped(bearing_between(p.n, p.e, pb.n, pb.e) -
                                       bearing_between(p.n, p.e, pa.n, pa.e));
          const double error = std::fabs(wrapped(angle - observed));
          if (!best || error < best_error) best = p, best_error = error;
        }
        locate(s.station, *best, "resection on " + a.target + " and " + b.target + " (distances)");
        return true;
      }
    return false;
  }

  // Three directions to located points: the angles at the station and at
  // the triangle's corners give each point its weight (the barycentric
  // form of the three-point resection).
  bool by_directions(const SetUp& s, const std::vector<const Sighting*>& seen) {
    for (std::size_t i = 0; i < seen.size(); ++i)
      for (std::size_t j = i + 1; j < seen.size(); ++j)
        for (std::size_t k = j + 1; k < seen.size(); ++k) {
          if (auto p = three_point(*seen[i], *seen[j], *seen[k])) {
            locate(s.station, *p,
                   "resection on " + seen[i]->target + ", " + seen[j]->target + " and " +
                       seen[k]->target);
            return true;
          }
        }
    return false;
  }

  std::optional<Plane> three_point(const Sighting& a0, const Sighting& b0, const Sighting& c0) {
    const Sighting* s[3] = {&a0, &b0, &c0};
    Plane p[3] = {at(a0.target), at(b0.target), at(c0.target)};
    // The corners taken clockwise (as bearings turn), the directions the
    // same way round.
    const double cross =
        (p[1].e - p[0].e) * (p[2].n - p[0].n) - (p[1].n - p[0].n) * (p[2].e - p[0].e);
    if (std::fabs(cross) < 1e-9) return std::nullopt;
    if (cross > 0) std::swap(p[1], p[2]), std::swap(s[1], s[2]);
    double weight[3], total = 0;
    for (int v = 0; v < 3; ++v) {
      const Plane& x = p[v];
      const Plane& y = p[(v + 1) % 3];
      const Plane& z = p[(v + 2) % 3];
      const double corner = std::fabs(
          wrapped(bearing_between(x.n, x.e, y.n, y.e) - bearing_between(x.n, x.e, z.n, z.e)));
      // The angle at the station across from this corner.
      double across = s[(v + 2) % 3]->direction - s[(v + 1) % 3]->direction;
      across = std::fmod(across + 4 * kPi, 2 * kPi);
      const double denominator = 1 / std::tan(corner) - 1 / std::tan(across);
      if (std::fabs(denominator) < 1e-12) return std::nullopt;
      weight[v] = 1 / denominator;
      total += weight[v];
    }
    // All four points on one circle: the station is not determined.
    if (!std::isfinite(total) || std::fabs(total) < 1e-9) return std::nullopt;
    Plane result;
    for (int v = 0; v < 3; ++v) {
      result.n += weight[v] * p[v].n / total;
      result.e += weight[v] * p[v].e / total;
    }
    if (!std::isfinite(result.n) || !std::isfinite(result.e)) return std::nullopt;
    return result;
  }

  struct Ray {
    std::string station;
    Plane from;
    double bearing = 0;
  };

  std::vector<Ray> rays_to(const std::string& name) {
    std::vector<Ray> rays;
    std::set<std::string> stations;
    for (std::size_t k = 0; k < network_.setups.size(); ++k) {
      const SetUp& s = network_.setups[k];
      const std::optional<double> w = orientation(k);
      if (!w) continue;
      for (const Sighting& x : s.sightings)
        if (x.target == name && stations.insert(s.station).second)
          rays.push_back({s.station, at(s.station), *w + x.direction});
    }
    return rays;
  }

  // Directions from two oriented stations, the pair that crosses nearest
  // a right angle, and not flatter than 10 degrees.
  bool intersection() {
    bool found = false;
    for (NetworkPoint& target : out_.points) {
      if (target.located) continue;
      const std::vector<Ray> rays = rays_to(target.name);
      double best_sine = std::sin(10 * kPi / 180);
      std::optional<Plane> best;
      std::string method;
      for (std::size_t i = 0; i < rays.size(); ++i)
        for (std::size_t j = i + 1; j < rays.size(); ++j) {
          const Ray &a = rays[i], &b = rays[j];
          const double sine = std::sin(b.bearing - a.bearing);
          if (std::fabs(sine) <= best_sine) continue;
          // a.from + t (cos a, sin a) = b.from + u (cos b, sin b)
          const double dn = b.from.n - a.from.n, de = b.from.e - a.from.e;
          const double t = (dn * std::sin(b.bearing) - de * std::cos(b.bearing)) / sine;
          const double u = (dn * std::sin(a.bearing) - de * std::cos(a.bearing)) / sine;
          if (t <= 0 || u <= 0) continue;  // the rays meet behind a station
          best_sine = std::fabs(sine);
          best = Plane{a.from.n + t * std::cos(a.bearing), a.from.e + t * std::sin(a.bearing)};
          method = "intersection from " + a.station + " and " + b.station;
        }
      if (best) {
        locate(target.name, *best, method);
        found = true;
      }
    }
    return found;
  }

  bool heights() {
    bool found = false;
    for (const SetUp& s : network_.setups)
      for (const Sighting& x : s.sightings) {
        if (!gives_height(x)) continue;
        NetworkPoint& from = point(s.station);
        NetworkPoint& to = point(x.target);
        if (from.has_height == to.has_height) continue;
        if (!x.has_distance() && (!from.located || !to.located)) continue;
        const double dh =
            height_difference(s, x, reductions_,
                              std::hypot(to.northing - from.northing, to.easting - from.easting), 0,
                              0, 0)
                .value;
        if (from.has_height) {
          to.height = from.height + dh;
          to.height_method = "trigonometric height from " + from.name;
          to.has_height = true;
        } else {
          from.height = to.height - dh;
          from.height_method = "trigonometric height to " + to.name;
          from.has_height = true;
        }
        found = true;
      }
    return found;
  }

  // What a station lacks, in the words of the observations it has.
  std::string lacking(const std::string& name) {
    std::size_t rays = rays_to(name).size();
    std::size_t directions = 0, distances = 0;
    for (const SetUp& s : network_.setups) {
      if (s.station != name) continue;
      for (const Sighting* x : to_located(s)) {
        ++directions;
        if (distance(name, x->target)) ++distances;
      }
    }
    const auto count = [](std::size_t n, const char* one, const char* many) {
      return n == 1 ? std::string(one) : std::to_string(n) + many;
    };
    if (rays == 0 && directions == 0)
      return name +
             ": no direction or distance to or from a known point; needs sightings of known points";
    if (rays == 1 && directions == 0)
      return name + ": one direction to a known point; needs a distance or a second known point";
    if (rays >= 2 && directions == 0)
      return name + ": directions from " + std::to_string(rays) +
             " known points crossing at less than 10 degrees; needs a distance or a direction from "
             "a better placed known point";
    std::string text = name + ": " + count(directions, "a direction", " directions") + " from " +
                       name + " to " + count(directions, "one known point", " known points");
    if (distances > 0) text += ", " + count(distances, "one", "") + " with a distance";
    if (rays > 0)
      text += ", and " + count(rays, "one direction", " directions") + " from known points";
    if (distances == 1)
      return text + "; needs a distance to a second known point, or directions to three";
    if (directions == 1)
      return text + "; needs distances to two known points, or directions to three";
    return text + "; needs a distance to one of them, or a direction to a third known point";
  }

  const Network& network_;
  const Reductions& reductions_;
  Provisional out_;
  std::vector<std::optional<double>> orientation_;
  std::map<std::pair<std::string, std::string>, double> distances_;
};

}  // namespace

Provisional provisional_coordinates(const Network& network, const std::vector<std::string>& held,
                                    const Reductions& reductions) {
  return Solver(network, held, reductions).solve();
}

}  // namespace survey::companion
