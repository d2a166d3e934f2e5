#include "survey/stations/adjustment.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>

#include "survey/stations/least_squares.h"

namespace survey::companion {

namespace {

constexpr double kConverged = 1e-4;  // 0.1 mm
constexpr int kMaxIterations = 30;

struct Observed {
  ObservationKind kind;
  int setup;
  const Sighting* sighting;
  int from, to;  // points
  double value;
  double sigma;
};

void test_variance(TestResult& t) {
  t.degrees_of_freedom = t.observations - t.unknowns;
  if (t.degrees_of_freedom <= 0) return;
  t.sigma0 = std::sqrt(t.vtpv / t.degrees_of_freedom);
  const boost::math::chi_squared chi(t.degrees_of_freedom);
  t.lower = boost::math::quantile(chi, 0.05);
  t.upper = boost::math::quantile(chi, 0.95);
  t.passes = t.vtpv <= t.upper;
  t.pessimistic = t.vtpv < t.lower;
}

class Adjuster {
 public:
  Adjuster(const Network& network, const Provisional& provisional, const Reductions& reductions,
           const Weights& weights)
      : network_(network),
        points_(provisional.points),
        reductions_(reductions),
        weights_(weights) {}

  Adjustment run() {
    plan();
    height();
    pick_flagged();
    return std::move(out_);
  }

 private:
  // ---- Plan ----------------------------------------------------------------
  void plan() {
    point_unknown_.assign(points_.size(), -1);
    setup_unknown_.assign(network_.setups.size(), -1);
    std::vector<Observed> obs;
    for (std::size_t k = 0; k < network_.setups.size(); ++k) {
      const SetUp& s = network_.setups[k];
      const int from = index_of(s.station);
      if (!points_[from].located) continue;
      for (const Sighting& x : s.sightings) {
        const int to = index_of(x.target);
        if (!points_[to].located) continue;
        obs.push_back({ObservationKind::direction, static_cast<int>(k), &x, from, to, x.direction,
                       weights_.direction});
        if (const double d = plan_distance(x, reductions_); d > 0)
          obs.push_back({ObservationKind::distance, static_cast<int>(k), &x, from, to, d,
                         weights_.distance(d)});
      }
    }
    int n = 0;
    for (const Observed& o : obs) {
      for (const int p : {o.from, o.to})
        if (!points_[p].fixed && point_unknown_[p] < 0) point_unknown_[p] = n, n += 2;
    }
    for (const Observed& o : obs)
      if (o.kind == ObservationKind::direction && setup_unknown_[o.setup] < 0)
        setup_unknown_[o.setup] = n++;
    orientation_.assign(network_.setups.size(), 0);
    initial_orientations(obs);

    TestResult& t = out_.plan;
    t.observations = static_cast<int>(obs.size());
    t.unknowns = n;
    t.converged = false;
    for (t.iterations = 1; t.iterations <= kMaxIterations; ++t.iterations) {
      LeastSquares step(n);
      for (const Observed& o : obs) step.add(plan_row(o));
      if (apply_plan(step.solve()) < kConverged) {
        t.converged = true;
        break;
      }
    }
    t.iterations = std::min(t.iterations, kMaxIterations);
    // The cofactors at the adjusted coordinates.
    LeastSquares ls(n);
    for (const Observed& o : obs) ls.add(plan_row(o));
    apply_plan(ls.solve());
    const std::vector<double> q = ls.cofactors();
    for (std::size_t i = 0; i < obs.size(); ++i) {
      const double v = computed(obs[i]) - obs[i].value;
      t.vtpv += v * v / (obs[i].sigma * obs[i].sigma);
      out_.residuals.push_back(residual(obs[i], v, q[i]));
    }
    test_variance(t);
    const double scale = t.passes || t.degrees_of_freedom <= 0 ? 1 : t.sigma0;
    for (std::size_t p = 0; p < points_.size(); ++p) {
      const NetworkPoint& x = points_[p];
      // A point no observation reaches (a known point not held that
      // nothing sights) is not adjusted.
      const int u = point_unknown_[p];
      if (x.fixed || !x.located || u < 0) continue;
      AdjustedStation a;
      a.point = static_cast<int>(p);
      a.northing = x.northing;
      a.easting = x.easting;
      ellipse(a, ls.cofactor(u, u), ls.cofactor(u + 1, u + 1), ls.cofactor(u, u + 1), scale);
      station_of_point_[p] = static_cast<int>(out_.stations.size());
      out_.stations.push_back(a);
    }
  }

  int index_of(const std::string& name) const {
    // Every set-up station and target has a point (provisional_coordinates).
    return index_.at(name);
  }

  void initial_orientations(const std::vector<Observed>& obs) {
    std::vector<double> s(orientation_.size()), c(orientation_.size());
    for (const Observed& o : obs) {
      if (o.kind != ObservationKind::direction) continue;
      const double w = bearing(o.from, o.to) - o.value;
      s[o.setup] += std::sin(w);
      c[o.setup] += std::cos(w);
    }
    for (std::size_t k = 0; k < orientation_.size(); ++k) orientation_[k] = std::atan2(s[k], c[k]);
  }

  double bearing(int from, int to) const {
    return bearing_between(points_[from].northing, points_[from].easting, points_[to].northing,
                           points_[to].easting);
  }

  double grid_distance(int from, int to) const {
    return std::hypot(points_[to].northing - points_[from].northing,
                      points_[to].easting - points_[from].easting);
  }

  double computed(const Observed& o) const {
    if (o.kind == ObservationKind::direction)
      return o.value + wrapped(bearing(o.from, o.to) - orientation_[o.setup] - o.value);
    return std::hypot(points_[o.to].northing - points_[o.from].northing,
                      points_[o.to].easting - points_[o.from].easting);
  }

  ModelRow plan_row(const Observed& o) const {
    ModelRow r;
    r.sigma = o.sigma;
    r.misclosure = o.value - computed(o);
    const double dn = points_[o.to].northing - points_[o.from].northing;
    const double de = points_[o.to].easting - points_[o.from].easting;
    const double d2 = dn * dn + de * de;
    const double d = std::sqrt(d2);
    // d bearing / d (N, E) of the target, and d distance / d (N, E).
    const double gn = o.kind == ObservationKind::direction ? -de / d2 : dn / d;
    const double ge = o.kind == ObservationKind::direction ? dn / d2 : de / d;
    if (const int u = point_unknown_[o.to]; u >= 0) r.add(u, gn), r.add(u + 1, ge);
    if (const int u = point_unknown_[o.from]; u >= 0) r.add(u, -gn), r.add(u + 1, -ge);
    if (o.kind == ObservationKind::direction) r.add(setup_unknown_[o.setup], -1);
    return r;
  }

  // Applies the corrections; the largest coordinate correction.
  double apply_plan(const Eigen::VectorXd& dx) {
    double largest = 0;
    for (std::size_t p = 0; p < points_.size(); ++p) {
      const int u = point_unknown_[p];
      if (u < 0) continue;
      points_[p].northing += dx[u];
      points_[p].easting += dx[u + 1];
      largest = std::max({largest, std::fabs(dx[u]), std::fabs(dx[u + 1])});
    }
    for (std::size_t k = 0; k < orientation_.size(); ++k)
      if (const int u = setup_unknown_[k]; u >= 0) orientation_[k] += dx[u];
    return largest;
  }

  Residual residual(const Observed& o, double v, double q) const {
    Residual r;
    r.kind = o.kind;
    r.from = points_[o.from].name;
    r.to = points_[o.to].name;
    r.where = o.sighting->where;
    r.observed = o.value;
    r.residual = v;
    r.sigma = o.sigma;
    const double qvv = o.sigma * o.sigma - q;
    r.redundancy = qvv / (o.sigma * o.sigma);
    if (r.redundancy > 1e-6) {
      r.tested = true;
      r.standardized = v / std::sqrt(qvv);
    }
    return r;
  }

  static void ellipse(AdjustedStation& a, double qnn, double qee, double qne, double scale) {
    a.sigma_n = std::sqrt(std::max(0.0, qnn)) * scale;
    a.sigma_e = std::sqrt(std::max(0.0, qee)) * scale;
    const double mean = (qnn + qee) / 2;
    const double radius = std::hypot((qnn - qee) / 2, qne);
    a.major = std::sqrt(std::max(0.0, mean + radius)) * scale;
    a.minor = std::sqrt(std::max(0.0, mean - radius)) * scale;
    double b = 0.5 * std::atan2(2 * qne, qnn - qee);
    if (b < 0) b += 3.14159265358979323846;
    a.major_bearing = b;
  }

  // ---- Height --------------------------------------------------------------
  void height() {
    std::vector<int> unknown(points_.size(), -1);
    struct Difference {
      int from, to;
      const Sighting* sighting;
      double value, sigma;
    };
    std::vector<Difference> obs;
    for (const SetUp& s : network_.setups) {
      const int from = index_of(s.station);
      for (const Sighting& x : s.sightings) {
        const int to = index_of(x.target);
        if (!gives_height(x) || !points_[from].has_height || !points_[to].has_height) continue;
        if (!x.has_distance() && (!points_[from].located || !points_[to].located)) continue;
        const HeightDifference h =
            height_difference(s, x, reductions_, grid_distance(from, to), weights_.direction,
                              weights_.distance_mm, weights_.distance_ppm);
        obs.push_back({from, to, &x, h.value, h.sigma});
      }
    }
    int n = 0;
    for (const Difference& o : obs)
      for (const int p : {o.from, o.to})
        if (!points_[p].fixed && unknown[p] < 0) unknown[p] = n++;
    TestResult& t = out_.height;
    t.observations = static_cast<int>(obs.size());
    t.unknowns = n;
    LeastSquares ls(n);
    for (const Difference& o : obs) {
      ModelRow r;
      r.sigma = o.sigma;
      r.misclosure = o.value - (points_[o.to].height - points_[o.from].height);
      if (unknown[o.to] >= 0) r.add(unknown[o.to], 1);
      if (unknown[o.from] >= 0) r.add(unknown[o.from], -1);
      ls.add(r);
    }
    const Eigen::VectorXd dx = ls.solve();
    for (std::size_t p = 0; p < points_.size(); ++p)
      if (unknown[p] >= 0) points_[p].height += dx[unknown[p]];
    t.iterations = 1;
    const std::vector<double> q = ls.cofactors();
    for (std::size_t i = 0; i < obs.size(); ++i) {
      const Difference& o = obs[i];
      const double v = (points_[o.to].height - points_[o.from].height) - o.value;
      t.vtpv += v * v / (o.sigma * o.sigma);
      Observed as{
          ObservationKind::height_difference, 0, o.sighting, o.from, o.to, o.value, o.sigma};
      out_.residuals.push_back(residual(as, v, q[i]));
    }
    test_variance(t);
    const double scale = t.passes || t.degrees_of_freedom <= 0 ? 1 : t.sigma0;
    for (std::size_t p = 0; p < points_.size(); ++p) {
      const auto at = station_of_point_.find(static_cast<int>(p));
      if (at == station_of_point_.end() || !points_[p].has_height) continue;
      AdjustedStation& a = out_.stations[at->second];
      a.has_height = true;
      a.height = points_[p].height;
      // A height that no observation reaches keeps the value it was given
      // and has no standard deviation (NaN), not one of 0.
      a.sigma_h = unknown[p] >= 0
                      ? std::sqrt(std::max(0.0, ls.cofactor(unknown[p], unknown[p]))) * scale
                      : NAN;
    }
  }

  void pick_flagged() {
    for (std::size_t i = 0; i < out_.residuals.size(); ++i) {
      const Residual& r = out_.residuals[i];
      if (r.tested && std::fabs(r.standardized) > out_.largest) {
        out_.largest = std::fabs(r.standardized);
        if (out_.largest > 3) out_.flagged = static_cast<int>(i);
      }
    }
    if (out_.largest <= 3) out_.flagged = -1;
  }

  const Network& network_;
  std::vector<NetworkPoint> points_;
  const Reductions& reductions_;
  const Weights& weights_;
  std::map<std::string, int> index_ = [this] {
    std::map<std::string, int> m;
    for (std::size_t i = 0; i < points_.size(); ++i)
      m.emplace(points_[i].name, static_cast<int>(i));
    return m;
  }();
  std::vector<int> point_unknown_, setup_unknown_;
  std::vector<double> orientation_;
  std::map<int, int> station_of_point_;
  Adjustment out_;
};

}  // namespace

Adjustment adjust(const Network& network, const Provisional& provisional,
                  const Reductions& reductions, const Weights& weights) {
  return Adjuster(network, provisional, reductions, weights).run();
}

}  // namespace survey::companion
