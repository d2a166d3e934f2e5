#include "survey/plot/plan.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "common/angles.h"
#include "common/code_table.h"
#include "common/geometry.h"
#include "common/job_files.h"
#include "common/neh_point.h"
#include "common/number_text.h"
#include "common/random_file.h"
#include "common/text_file.h"
#include "platform/tool_error.h"
#include "reduce/reduction.h"
#include "tools/stn_csv.h"

namespace survey {

namespace fs = std::filesystem;

namespace {

void require_file(const fs::path& path, const char* what) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    throw PlotError(3, std::string("no ") + what + " " + path.string());
}

// The NEH file read whole: it is read only, never opened for writing.
std::vector<NehRecord> read_neh_records(const fs::path& path) {
  require_file(path, "NEH file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PlotError(3, "cannot read " + path.string());
  std::vector<NehRecord> records;
  std::string record(kNehRecordLength, '\0');
  while (in.read(record.data(), kNehRecordLength)) {
    records.push_back(decode<NehRecord>(record));
  }
  if (in.bad()) throw PlotError(3, "cannot read " + path.string());
  return records;
}

CodeTable read_codes(const fs::path& dir) {
  const fs::path path = dir / std::string(kPointCodeTableName);
  require_file(path, "code table");
  try {
    TextFile file = TextFile::open_path(path, TextFile::Mode::input);
    return read_code_table(file);
  } catch (const ToolError& e) {
    throw PlotError(3, "cannot read the code table " + path.string() + " (error " +
                           std::to_string(e.number()) + ")");
  }
}

fs::path with_extension(const fs::path& base, const char* extension) {
  fs::path p = base;
  p += extension;
  return p;
}

struct JobStation {
  FrdRecord frd;
  ControlRecord ctl;
};

std::vector<JobStation> read_job(const fs::path& base) {
  const fs::path frd_path = with_extension(base, ".FRD");
  const fs::path ctl_path = with_extension(base, ".CTL");
  require_file(frd_path, "FRD file");
  require_file(ctl_path, "CTL file");
  try {
    RandomFile frd = RandomFile::open_path(frd_path, kFrdRecordLength);
    RandomFile ctl = RandomFile::open_path(ctl_path, kCtlRecordLength);
    std::vector<JobStation> stations;
    for (std::uint64_t r = 1; r <= frd.record_count(); ++r) {
      JobStation s{read_record<FrdRecord>(frd, static_cast<double>(r)), {}};
      if (r <= ctl.record_count()) s.ctl = read_record<ControlRecord>(ctl, static_cast<double>(r));
      stations.push_back(std::move(s));
    }
    return stations;
  } catch (const ToolError& e) {
    throw PlotError(3, "cannot read the job " + base.string() + " (error " +
                           std::to_string(e.number()) + ")");
  }
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

PlanStation plan_station(const JobStation& job, const std::map<std::string, StationCoordinates>& known) {
  Station s = station_from_frd(job.frd);
  PlanStation p;
  p.name = trimmed(s.station_name);
  p.northing = s.station_northing;
  p.easting = s.station_easting;
  p.ro_name = trimmed(job.ctl[ControlRecord::ro1_name]);
  if (!p.ro_name.empty()) {
    // The observed direction to the RO turned by the bearing correction is
    // its grid bearing.
    double observed = number_value(job.ctl[ControlRecord::ro1_direction]);
    double bearing = 0;
    add_bearings(observed, s.bearing_correction, bearing);
    dms_to_radians(bearing);
    p.ro_bearing = bearing;
    const auto ro = known.find(p.ro_name);
    if (ro != known.end()) {
      p.ro_northing = ro->second.northing;
      p.ro_easting = ro->second.easting;
    }
  }
  return p;
}

// The NEH marks paired into lines; `breaks` are the records (sorted) where
// a station begins, so that a line still open ends at the point before.
void pair_line_marks(const std::vector<NehRecord>& records, const std::vector<std::uint32_t>& breaks,
                     Plan& plan) {
  bool open = false;
  std::size_t start = 0;
  auto next_break = breaks.begin();
  auto close = [&](std::size_t last) {
    if (last > start) plan.lines.push_back({start, last, plan.points[start].code});
    open = false;
  };
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::uint32_t number = static_cast<std::uint32_t>(r + 1);
    while (next_break != breaks.end() && *next_break <= number) {
      if (open && !plan.points.empty()) close(plan.points.size() - 1);
      open = false;
      ++next_break;
    }
    const NehRecord& rec = records[r];
    if (rec.stored_northing == 0 && rec.stored_easting == 0 && rec.stored_height == 0) continue;
    const CodedHeight coded = decode_stored_height(rec.stored_height);
    PlanPoint p;
    p.number = number;
    p.northing = std::fabs(rec.stored_northing);
    p.easting = std::fabs(rec.stored_easting);
    p.height = coded.height;
    p.code = static_cast<std::uint8_t>(std::clamp(coded.code, 0.0, 99.0));
    p.special = rec.stored_easting < 0;
    plan.points.push_back(p);
    if (rec.stored_northing < 0) {
      if (!open) {
        start = plan.points.size() - 1;
        open = true;
      } else {
        close(plan.points.size() - 1);
      }
    }
  }
  if (open) close(plan.points.size() - 1);
}

}  // namespace

std::string Plan::description(int code) const {
  std::string text;
  code_table_entry(code_texts, code, text);
  return trimmed(text);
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
  const std::vector<NehRecord> records = read_neh_records(source.neh);
  plan.code_texts = read_codes(source.codes_dir.value_or(source.neh.parent_path().empty()
                                                             ? fs::path(".")
                                                             : source.neh.parent_path()));
  std::vector<std::uint32_t> breaks;
  if (source.job) {
    std::map<std::string, StationCoordinates> known;
    if (source.stn) {
      require_file(*source.stn, "STN file");
      for (StationCoordinates& s : read_stn_file(*source.stn)) known[trimmed(s.name)] = s;
    }
    double next = source.first;
    for (const JobStation& job : read_job(*source.job)) {
      plan.stations.push_back(plan_station(job, known));
      breaks.push_back(static_cast<std::uint32_t>(next));
      next += std::max(0.0, std::round(number_value(job.frd.point_count)));
    }
    breaks.push_back(static_cast<std::uint32_t>(next));
    plan.title = source.job->filename().string();
  } else {
    plan.title = source.neh.stem().string();
  }
  pair_line_marks(records, breaks, plan);
  if (plan.points.empty()) throw PlotError(3, "no points in the NEH file " + source.neh.string());
  return plan;
}

}  // namespace survey
