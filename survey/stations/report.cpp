#include "survey/stations/report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>

#include "platform/cp437.h"
#include "survey/io/json.h"

namespace survey::companion {

namespace {

constexpr double kSeconds = 180 * 3600 / std::numbers::pi;

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// Point names come from the raw and STN files in code page 437; the report
// shows them in UTF-8, in columns as wide as the name's characters.
std::string shown(const std::string& cp437) { return cp437_to_utf8(cp437); }
std::string column(const std::string& cp437, std::size_t width) {
  std::string text = shown(cp437);
  if (cp437.size() < width) text.append(width - cp437.size(), ' ');
  return text;
}

const char* kind_word(ObservationKind k) {
  switch (k) {
    case ObservationKind::direction:
      return "direction";
    case ObservationKind::distance:
      return "distance";
    default:
      return "height diff";
  }
}

// A residual in the unit a surveyor reads it in: seconds, or millimetres.
double in_unit(ObservationKind k, double value) {
  return k == ObservationKind::direction ? value * kSeconds : value * 1000;
}
const char* unit_word(ObservationKind k) { return k == ObservationKind::direction ? "\"" : " mm"; }

std::string observed_text(const Residual& r) {
  if (r.kind == ObservationKind::direction) {
    double a = std::fmod(r.observed, 2 * std::numbers::pi);
    if (a < 0) a += 2 * std::numbers::pi;
    return dms_text(a);
  }
  return format("%.4f", r.observed);
}

std::string test_text(const char* part, const TestResult& t) {
  const auto counted = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text =
      std::string(part) + ": " + counted(t.observations, "observation", "observations") + ", " +
      counted(t.unknowns, "unknown", "unknowns") + ", " +
      counted(t.degrees_of_freedom, "degree of freedom", "degrees of freedom") + "\n";
  if (t.observations == 0) return format("%s: no observations\n", part);
  if (t.degrees_of_freedom <= 0)
    return text + "  no redundancy: nothing checks these observations, no test\n";
  text += format(
      "  a posteriori sigma0 %.3f (v'Pv %.3f); chi-square test at 95 %%: %.3f %s %.3f, %s\n",
      t.sigma0, t.vtpv, t.vtpv, t.passes ? "<=" : ">", t.upper,
      t.passes ? "passes"
               : "FAILS (the observations are worse than their a priori standard deviations)");
  if (t.pessimistic)
    text += format(
        "  v'Pv below the 5 %% point %.3f: the a priori standard deviations are pessimistic\n",
        t.lower);
  if (!t.converged)
    text += format("  did not converge in %d iterations\n", t.iterations);
  else if (t.iterations > 1)
    text += format("  converged in %d iterations (corrections below 0.1 mm)\n", t.iterations);
  return text;
}

std::string blunder_text(const Residual& r) {
  return format("%.2f, %s ", std::fabs(r.standardized), kind_word(r.kind)) + shown(r.from) +
         " to " + shown(r.to) + " (" + r.where + "): a likely blunder";
}

}  // namespace

std::string dms_text(double radians) {
  const bool negative = radians < 0;
  long long tenths = std::llround(std::fabs(radians) * kSeconds * 10);
  const long long degrees = tenths / 36000;
  tenths -= degrees * 36000;
  const long long minutes = tenths / 600;
  tenths -= minutes * 600;
  return format("%s%lld %02lld %04.1f", negative ? "-" : "", degrees, minutes, tenths / 10.0);
}

std::string stations_report_text(const StationsJob& job) {
  const StationsSettings& s = job.settings;
  const Adjustment& a = job.adjustment;
  std::string files;
  for (const auto& f : s.raw_files) files += (files.empty() ? "" : ", ") + f.string();
  std::string text = "Stations from " + files + "\n";
  int fixed = 0;
  for (const NetworkPoint& p : job.provisional.points) fixed += p.fixed ? 1 : 0;
  text += format("Known points: %s, %zu points, %d held fixed in the network\n",
                 s.known.string().c_str(), job.network.known.size(), fixed);
  int used = 0;
  for (const SetUp& u : job.network.setups) used += static_cast<int>(u.sightings.size());
  text += format("Set-ups: %zu, with %d sightings of stations and known points\n",
                 job.network.setups.size(), used);
  if (job.reductions.crs.empty()) {
    text += "Grid: none; a plane local system, distances not reduced\n";
  } else {
    const Reductions& r = job.reductions;
    text += format(
        "Grid: %s; point scale factor %.8f at the site, height reduction %.8f "
        "(ellipsoidal height %.1f), combined factor %.8f\n",
        r.crs.c_str(), r.scale_factor, r.height_factor, r.ellipsoid_height, r.combined_factor());
  }
  if (job.reductions.curvature)
    text += format("Heights: corrected for curvature and refraction (k = %.2f)\n",
                   job.reductions.refraction);
  else
    text +=
        "Heights: trigonometric height differences as the reduction computes them, no curvature\n";
  text += format("A priori: directions %.1f\", distances %.1f mm + %.1f ppm\n\n",
                 s.weights.direction * kSeconds, s.weights.distance_mm, s.weights.distance_ppm);

  if (job.stations_to_compute() == 0)
    text += "No station to compute: every set-up is on a known point.\n\n";
  bool heading = false;
  for (const NetworkPoint& p : job.provisional.points) {
    if (p.fixed || !p.located) continue;
    if (!heading) text += "Provisional coordinates\n", heading = true;
    text += "  " + column(p.name, 8) + "  " + shown(p.method);
    text += p.has_height ? "; " + shown(p.height_method) + "\n" : "; no height\n";
  }
  if (heading) text += "\n";

  if (!job.traverses.empty()) {
    text += "Traverses (misclosures before adjustment)\n";
    for (const Traverse& t : job.traverses) {
      std::string path;
      for (const std::string& n : t.stations) path += (path.empty() ? "" : " - ") + shown(n);
      text += "  " + path + "\n";
      if (t.has_angular)
        text += format("    angular misclosure %+.1f\" over %d angles\n", t.angular * kSeconds,
                       t.angles);
      else
        text += "    angular misclosure: no closing bearing at the end\n";
      text += format("    linear misclosure %.4f (N %+.4f, E %+.4f) over %.3f", t.linear(),
                     t.misclosure_n, t.misclosure_e, t.length);
      text += t.ratio() > 0 ? format(", 1:%.0f\n", t.ratio()) : ", none\n";
    }
    text += "\n";
  }

  if (!a.stations.empty()) {
    text +=
        "Adjusted stations (standard deviations and the error ellipse's semi-axes in mm, one "
        "sigma)\n";
    text +=
        "  Station      Northing      Easting     Height     sN     sE     sH      a      b  "
        "bearing of a\n";
    for (const AdjustedStation& st : a.stations) {
      const NetworkPoint& p = job.provisional.points[st.point];
      text += "  " + column(p.name, 8) + format(" %12.4f %12.4f", st.northing, st.easting);
      text += st.has_height ? format(" %10.4f", st.height) : format(" %10s", "-");
      text += format(" %6.1f %6.1f", st.sigma_n * 1000, st.sigma_e * 1000);
      text += st.has_height && std::isfinite(st.sigma_h) ? format(" %6.1f", st.sigma_h * 1000)
                                                         : format(" %6s", "-");
      text += format(" %6.1f %6.1f  %s\n", st.major * 1000, st.minor * 1000,
                     dms_text(st.major_bearing).c_str());
    }
    text += "\n";
  }

  if (!a.residuals.empty()) {
    text +=
        "Observations (residual = adjusted - observed; std. res. = residual / its standard "
        "deviation)\n";
    text +=
        "  From      To        Kind              Observed    Residual  Std.res  Redund.  Record\n";
    for (std::size_t i = 0; i < a.residuals.size(); ++i) {
      const Residual& r = a.residuals[i];
      text += "  " + column(r.from, 8) + "  " + column(r.to, 8) +
              format("  %-11s %14s %+9.1f%-3s", kind_word(r.kind), observed_text(r).c_str(),
                     in_unit(r.kind, r.residual), unit_word(r.kind));
      text += r.tested ? format(" %7.2f", r.standardized) : format(" %7s", "-");
      text += format("  %6.2f   %s%s\n", r.redundancy, r.where.c_str(),
                     static_cast<int>(i) == a.flagged ? "  <- likely blunder" : "");
    }
    text += "\n";
  }

  text += test_text("Plan", a.plan);
  text += test_text("Height", a.height);
  text += "\n";
  if (a.flagged >= 0)
    text += "Largest standardized residual: " + blunder_text(a.residuals[a.flagged]) + "\n";
  else if (a.largest > 0)
    text += format("Largest standardized residual: %.2f, below 3: no blunder flagged\n", a.largest);
  for (const std::string& u : job.provisional.undetermined)
    text += "Not determined: " + shown(u) + "\n";
  for (const std::string& h : job.provisional.without_height)
    text += "No height: " + shown(h) +
            ": no zenith angle and distance to or from a point of known height; left out of the "
            "STN file\n";
  std::string faults;
  const auto fault = [&](const std::string& f) { faults += (faults.empty() ? "" : "; ") + f; };
  if (!a.plan.passes || !a.height.passes) fault("the test fails");
  if (!a.plan.converged) fault("the adjustment did not converge");
  if (a.flagged >= 0) fault("a likely blunder is flagged");
  if (!job.provisional.without_height.empty())
    fault(std::to_string(job.provisional.without_height.size()) + " without a height");
  if (!job.provisional.undetermined.empty())
    fault(std::to_string(job.provisional.undetermined.size()) + " station" +
          (job.provisional.undetermined.size() == 1 ? "" : "s") + " not determined");
  text += faults.empty() ? "Result: the test passes and no residual is flagged\n"
                         : "Result: " + faults + "\n";
  return text;
}

namespace {

void key(std::string& out, const char* name) {
  json_string(out, name);
  out += ": ";
}

void test_json(std::string& out, const TestResult& t) {
  out += "{";
  key(out, "observations"), json_number(out, t.observations), out += ", ";
  key(out, "unknowns"), json_number(out, t.unknowns), out += ", ";
  key(out, "degrees_of_freedom"), json_number(out, t.degrees_of_freedom), out += ", ";
  key(out, "vtpv"), json_number(out, t.vtpv), out += ", ";
  key(out, "sigma0"), json_number(out, t.degrees_of_freedom > 0 ? t.sigma0 : NAN), out += ", ";
  key(out, "chi_square_95"), json_number(out, t.degrees_of_freedom > 0 ? t.upper : NAN),
      out += ", ";
  key(out, "passes"), out += t.passes ? "true" : "false", out += ", ";
  key(out, "pessimistic"), out += t.pessimistic ? "true" : "false", out += ", ";
  key(out, "iterations"), json_number(out, t.iterations), out += ", ";
  key(out, "converged"), out += t.converged ? "true" : "false";
  out += "}";
}

}  // namespace

std::string stations_report_json(const StationsJob& job) {
  const Adjustment& a = job.adjustment;
  std::string out = "{\n  ";
  key(out, "raw_files"), out += "[";
  for (std::size_t i = 0; i < job.settings.raw_files.size(); ++i)
    out += i ? ", " : "", json_string(out, job.settings.raw_files[i].string());
  out += "],\n  ";
  key(out, "known"), json_string(out, job.settings.known.string()), out += ",\n  ";
  key(out, "crs"),
      job.reductions.crs.empty() ? void(out += "null") : json_string(out, job.reductions.crs);
  out += ",\n  ";
  key(out, "combined_factor"), json_number(out, job.reductions.combined_factor()), out += ", ";
  key(out, "scale_factor"), json_number(out, job.reductions.scale_factor), out += ", ";
  key(out, "height_factor"), json_number(out, job.reductions.height_factor), out += ", ";
  key(out, "refraction"),
      json_number(out, job.reductions.curvature ? job.reductions.refraction : NAN);
  out += ",\n  ";
  key(out, "stations"), out += "[";
  for (std::size_t i = 0; i < a.stations.size(); ++i) {
    const AdjustedStation& st = a.stations[i];
    const NetworkPoint& p = job.provisional.points[st.point];
    out += i ? ",\n    {" : "\n    {";
    key(out, "name"), json_string(out, shown(p.name)), out += ", ";
    key(out, "method"), json_string(out, shown(p.method)), out += ", ";
    key(out, "northing"), json_number(out, st.northing), out += ", ";
    key(out, "easting"), json_number(out, st.easting), out += ", ";
    key(out, "height"), json_number(out, st.has_height ? st.height : NAN), out += ", ";
    key(out, "sigma_northing"), json_number(out, st.sigma_n), out += ", ";
    key(out, "sigma_easting"), json_number(out, st.sigma_e), out += ", ";
    key(out, "sigma_height"), json_number(out, st.has_height ? st.sigma_h : NAN), out += ", ";
    key(out, "ellipse_major"), json_number(out, st.major), out += ", ";
    key(out, "ellipse_minor"), json_number(out, st.minor), out += ", ";
    key(out, "ellipse_bearing_degrees"),
        json_number(out, st.major_bearing * 180 / std::numbers::pi);
    out += "}";
  }
  out += "],\n  ";
  key(out, "traverses"), out += "[";
  for (std::size_t i = 0; i < job.traverses.size(); ++i) {
    const Traverse& t = job.traverses[i];
    out += i ? ",\n    {" : "\n    {";
    key(out, "stations"), out += "[";
    for (std::size_t k = 0; k < t.stations.size(); ++k)
      out += k ? ", " : "", json_string(out, shown(t.stations[k]));
    out += "], ";
    key(out, "angular_seconds"), json_number(out, t.has_angular ? t.angular * kSeconds : NAN),
        out += ", ";
    key(out, "angles"), json_number(out, t.angles), out += ", ";
    key(out, "misclosure_northing"), json_number(out, t.misclosure_n), out += ", ";
    key(out, "misclosure_easting"), json_number(out, t.misclosure_e), out += ", ";
    key(out, "length"), json_number(out, t.length), out += ", ";
    key(out, "ratio"), json_number(out, t.ratio()), out += "}";
  }
  out += "],\n  ";
  key(out, "observations"), out += "[";
  for (std::size_t i = 0; i < a.residuals.size(); ++i) {
    const Residual& r = a.residuals[i];
    out += i ? ",\n    {" : "\n    {";
    key(out, "kind"),
        json_string(out, r.kind == ObservationKind::height_difference ? "height_difference"
                                                                      : kind_word(r.kind));
    out += ", ";
    key(out, "from"), json_string(out, shown(r.from)), out += ", ";
    key(out, "to"), json_string(out, shown(r.to)), out += ", ";
    key(out, "record"), json_string(out, r.where), out += ", ";
    key(out, r.kind == ObservationKind::direction ? "residual_seconds" : "residual_mm");
    json_number(out, in_unit(r.kind, r.residual)), out += ", ";
    key(out, "standardized"), json_number(out, r.tested ? r.standardized : NAN), out += ", ";
    key(out, "redundancy"), json_number(out, r.redundancy), out += ", ";
    key(out, "flagged"), out += static_cast<int>(i) == a.flagged ? "true" : "false", out += "}";
  }
  out += "],\n  ";
  key(out, "plan"), test_json(out, a.plan), out += ",\n  ";
  key(out, "height"), test_json(out, a.height), out += ",\n  ";
  for (const auto& [name, list] : {std::pair{"not_determined", &job.provisional.undetermined},
                                   std::pair{"without_height", &job.provisional.without_height}}) {
    key(out, name), out += "[";
    for (std::size_t i = 0; i < list->size(); ++i)
      out += i ? ", " : "", json_string(out, shown((*list)[i]));
    out += "],\n  ";
  }
  key(out, "result"), json_string(out, job.all_well() ? "pass" : "fail");
  out += "\n}\n";
  return out;
}

}  // namespace survey::companion
