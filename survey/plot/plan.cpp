#include "survey/plot/plan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "common/angles.h"
#include "common/job_files.h"
#include "common/number_text.h"
#include "survey/io/files.h"
#include "survey/stn/csv.h"

namespace survey::companion {

namespace fs = std::filesystem;

namespace {

// The CTL records beside the job's FRD file, one for each FRD record.
std::vector<ControlRecord> read_controls(const fs::path& frd) {
  const std::string bytes = companion::read_host_file(control_file(frd));
  std::vector<ControlRecord> controls;
  for (std::size_t at = 0; at + kCtlRecordLength <= bytes.size(); at += kCtlRecordLength)
    controls.push_back(decode<ControlRecord>(std::string_view(bytes).substr(at, kCtlRecordLength)));
  return controls;
}

std::map<std::string, StationCoordinates> read_known(const std::optional<fs::path>& stn) {
  std::map<std::string, StationCoordinates> known;
  if (stn)
    for (StationCoordinates& s : stn_records(companion::read_host_file(*stn))) known[companion::trimmed(s.name)] = s;
  return known;
}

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

std::size_t index_of(const Plan& plan, long long number) {
  const auto at = std::lower_bound(plan.points.begin(), plan.points.end(), number,
                                   [](const PlanPoint& p, long long n) { return p.number < n; });
  return static_cast<std::size_t>(at - plan.points.begin());
}

}  // namespace

fs::path control_file(const fs::path& frd) {
  return companion::find_in_folder(frd.parent_path(), frd.stem().string() + ".CTL");
}

Extents plan_extents(const Plan& plan) {
  Extents e{INFINITY, -INFINITY, INFINITY, -INFINITY};
  auto add = [&](double n, double east) {
    e.min_northing = std::min(e.min_northing, n);
    e.max_northing = std::max(e.max_northing, n);
    e.min_easting = std::min(e.min_easting, east);
    e.max_easting = std::max(e.max_easting, east);
  };
  for (const PlanPoint& p : plan.points) add(p.northing, p.easting);
  for (const PlanStation& s : plan.stations) {
    add(s.northing, s.easting);
    if (s.ro_northing) add(*s.ro_northing, *s.ro_easting);
  }
  return e;
}

Plan read_plan(const PlanSource& source) {
  Plan plan;
  const companion::LineworkSource& linework = source.linework;
  std::vector<ControlRecord> controls;
  std::map<std::string, StationCoordinates> known;
  if (!linework.job.empty()) {
    controls = read_controls(linework.job);
    known = read_known(source.stn);
    plan.title = linework.job.stem().string();
  } else {
    plan.title = linework.neh.stem().string();
  }
  companion::LineworkSink sink;
  sink.station = [&](const companion::JobStation& s) {
    const std::size_t i = plan.stations.size();
    plan.stations.push_back(plan_station(s, i < controls.size() ? &controls[i] : nullptr, known));
  };
  sink.point = [&](const companion::NehPoint& p) {
    const int code = static_cast<int>(std::clamp(p.code, 0.0, 99.0));
    if (plan.code_texts[code].empty()) plan.code_texts[code] = p.description;
    plan.points.push_back({static_cast<std::uint32_t>(p.number), p.northing, p.easting, p.height,
                           static_cast<std::uint8_t>(code), p.special});
  };
  // A line comes right after its last point; its points are the plan's
  // points of its first to its last number.
  sink.line = [&](const companion::Polyline& line) {
    if (line.points.size() < 2) return;
    plan.lines.push_back({index_of(plan, line.points.front().number),
                          index_of(plan, line.points.back().number),
                          static_cast<std::uint8_t>(std::clamp(line.code, 0.0, 99.0))});
  };
  companion::trace_linework(linework, sink);
  if (plan.points.empty()) {
    std::string records;
    if (linework.from > 1 || linework.to < std::numeric_limits<long long>::max())
      records = " in records " + std::to_string(linework.from) +
                (linework.to < std::numeric_limits<long long>::max() ? " to " + std::to_string(linework.to)
                                                                     : " on");
    throw companion::FileError(linework.neh.string() + ": no points to draw" + records);
  }
  return plan;
}

}  // namespace survey::companion
