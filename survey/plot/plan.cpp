#include "survey/plot/plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "common/angles.h"
#include "common/job_files.h"
#include "common/number_text.h"
#include "survey/io/files.h"
#include "survey/io/job.h"
#include "survey/stn/csv.h"

namespace survey::companion {

namespace fs = std::filesystem;

namespace {

PlanStation plan_station(const companion::JobStation& job, const ControlRecord* ctl,
                         const std::map<std::string, StationCoordinates>& known) {
  PlanStation p;
  p.name = job.name;
  p.northing = job.northing;
  p.easting = job.easting;
  if (ctl == nullptr) return p;
  p.ro_name = companion::trimmed((*ctl)[ControlRecord::ro1_name]);
  if (p.ro_name.empty()) return p;
  // The observed direction to the RO turned by the bearing correction is
  // its grid bearing.
  double observed = number_value((*ctl)[ControlRecord::ro1_direction]);
  double correction = job.bearing_correction;
  double bearing = 0;
  add_bearings(observed, correction, bearing);
  dms_to_radians(bearing);
  p.ro_bearing = bearing;
  if (const auto ro = known.find(p.ro_name); ro != known.end()) {
    p.ro_northing = ro->second.northing;
    p.ro_easting = ro->second.easting;
  }
  return p;
}

// Far beyond any survey's grid: a value past it is a damaged record or a
// wrong file, and would make the plan's scale meaningless.
constexpr double kCoordinateLimit = 1e9;

bool absurd(double v) { return !(std::fabs(v) <= kCoordinateLimit); }

std::string coordinates_text(double n, double e) {
  char text[96];
  std::snprintf(text, sizeof text, "N %.6g E %.6g", n, e);
  return text;
}

void refuse_absurd(const std::string& where, double n, double e, double h = 0) {
  if (absurd(n) || absurd(e) || absurd(h))
    throw companion::FileError(where + " holds coordinates out of range (" +
                               coordinates_text(n, e) +
                               "; a plan takes up to 1e9 m): it cannot be drawn");
}

PlanPoint plan_point(const companion::NehPoint& p, const companion::LineworkSource& linework) {
  refuse_absurd(linework.neh.string() + ": record " + std::to_string(p.number), p.northing,
                p.easting, p.height);
  const int code = static_cast<int>(std::clamp(p.code, 0.0, 99.0));
  return {static_cast<std::uint32_t>(p.number), p.northing, p.easting, p.height,
          static_cast<std::uint8_t>(code),      p.special};
}

std::uint8_t line_code(const companion::Polyline& line) {
  return static_cast<std::uint8_t>(std::clamp(line.code, 0.0, 99.0));
}

void add(Extents& e, double n, double east) {
  e.min_northing = std::min(e.min_northing, n);
  e.max_northing = std::max(e.max_northing, n);
  e.min_easting = std::min(e.min_easting, east);
  e.max_easting = std::max(e.max_easting, east);
}

constexpr Extents kNoExtents{INFINITY, -INFINITY, INFINITY, -INFINITY};

void add_stations(Extents& e, const std::vector<PlanStation>& stations) {
  for (const PlanStation& s : stations) {
    add(e, s.northing, s.easting);
    if (s.ro_northing) add(e, *s.ro_northing, *s.ro_easting);
  }
}

}  // namespace

std::optional<Ray> ray_of(const PlanStation& st, double free_length) {
  if (!st.ro_bearing) return std::nullopt;
  double length = free_length;
  if (st.ro_northing)
    length = std::hypot(*st.ro_northing - st.northing, *st.ro_easting - st.easting);
  return Ray{st.northing, st.easting, st.northing + length * std::cos(*st.ro_bearing),
             st.easting + length * std::sin(*st.ro_bearing)};
}

fs::path control_file(FileSystem& files, const fs::path& frd) { return find_job(files, frd).ctl; }

Extents plan_extents(const Plan& plan) {
  Extents e = kNoExtents;
  for (const PlanPoint& p : plan.points) add(e, p.northing, p.easting);
  add_stations(e, plan.stations);
  return e;
}

PlanFile::PlanFile(const PlanSource& source) : PlanFile(own_layer_, source) {}

PlanFile::PlanFile(FileLayer& layer, const PlanSource& source)
    : layer_(&layer), linework_(source.linework), extents_(kNoExtents) {
  std::vector<ControlRecord> controls;
  std::map<std::string, StationCoordinates> known;
  if (!linework_.job.empty()) {
    controls = job_controls(*layer_, linework_.job);
    if (source.stn) known = known_points(*layer_, *source.stn);
    summary_.title = linework_.job.stem().string();
  } else {
    summary_.title = linework_.neh.stem().string();
  }
  companion::LineworkSink sink;
  sink.station = [&](const companion::JobStation& s) {
    const std::size_t i = summary_.stations.size();
    PlanStation station = plan_station(s, i < controls.size() ? &controls[i] : nullptr, known);
    refuse_absurd(linework_.job.string() + ": station " + station.name, station.northing,
                  station.easting);
    if (station.ro_northing)
      refuse_absurd(source.stn->string() + ": " + station.ro_name, *station.ro_northing,
                    *station.ro_easting);
    summary_.stations.push_back(std::move(station));
  };
  sink.point = [&](const companion::NehPoint& p) {
    const PlanPoint point = plan_point(p, linework_);
    if (summary_.code_texts[point.code].empty()) summary_.code_texts[point.code] = p.description;
    ++summary_.code_counts[point.code];
    ++summary_.point_count;
    add(extents_, point.northing, point.easting);
  };
  MarksAcrossCodes marks;
  sink.line = [&](const companion::Polyline& line) {
    summary_.line_count += line.points.size() >= 2;
    if (linework_.job.empty()) marks.line(line);
  };
  sink.warning = [&](const std::string& warning) { summary_.warnings.push_back(warning); };
  companion::trace_linework(*layer_, linework_, sink);
  if (summary_.point_count == 0) {
    std::string records;
    if (linework_.from > 1 || linework_.to < std::numeric_limits<long long>::max())
      records = " in records " + std::to_string(linework_.from) +
                (linework_.to < std::numeric_limits<long long>::max()
                     ? " to " + std::to_string(linework_.to)
                     : " on");
    throw companion::FileError(linework_.neh.string() + ": no points to draw" + records);
  }
  add_stations(extents_, summary_.stations);
  for (std::string& line : marks.warning()) summary_.warnings.push_back(std::move(line));
}

void PlanFile::walk(const PointSink& point, const LineSink& line) const {
  companion::LineworkSink sink;
  sink.point = [&](const companion::NehPoint& p) { point(plan_point(p, linework_)); };
  std::vector<PlanPoint> held;
  sink.line = [&](const companion::Polyline& l) {
    if (l.points.size() < 2) return;
    held.clear();
    for (const companion::NehPoint& p : l.points) held.push_back(plan_point(p, linework_));
    line(line_code(l), held);
  };
  companion::trace_linework(*layer_, linework_, sink);
}

Plan read_plan(const PlanSource& source) { return read_plan(PlanFile(source)); }

Plan read_plan(const PlanFile& file) {
  Plan plan;
  static_cast<PlanSummary&>(plan) = file.summary();
  plan.points.reserve(plan.point_count);
  plan.lines.reserve(plan.line_count);
  // A line comes right after its last point: its points are the plan's
  // last ones.
  file.walk([&](const PlanPoint& p) { plan.points.push_back(p); },
            [&](std::uint8_t code, std::span<const PlanPoint> points) {
              const std::size_t last = plan.points.size() - 1;
              plan.lines.push_back({last + 1 - points.size(), last, code});
            });
  return plan;
}

}  // namespace survey::companion
