#include "survey/check/checks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <system_error>
#include <unordered_map>

#include "common/angles.h"
#include "common/job_files.h"
#include "common/number_text.h"
#include "common/random_file.h"
#include "common/text.h"
#include "platform/cp437.h"
#include "platform/tool_error.h"
#include "rawread/stations.h"
#include "reduce/reduction.h"
#include "survey/io/errors.h"
#include "survey/io/files.h"

namespace survey::companion {

const char* const kToleranceRule =
    "sqrt(10^2 + (206265 x 0.005 / d)^2) seconds, d the distance to the RO in metres "
    "(10-second instrument, 5 mm centring)";

double default_ro_tolerance(double distance) {
  const long double centring = 206265.0L * 0.005L / distance;
  return static_cast<double>(std::sqrt(10.0L * 10.0L + centring * centring));
}

bool CheckReport::passed() const {
  return std::all_of(entries.begin(), entries.end(),
                     [](const CheckEntry& e) { return e.status == CheckStatus::pass; });
}

namespace {

using Field = ControlRecord::Field;

// ---- Reading ---------------------------------------------------------------

std::string display(const std::filesystem::path& path) { return path.string(); }

// A file of the job opened for reading its records only: the check changes
// nothing and makes nothing (the raw reader's own opening would create a
// missing file empty).
RandomFile open_existing(const std::filesystem::path& path, int record_length) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    throw companion::FileError("cannot read " + display(path) + ": no such file");
  if (!std::filesystem::is_regular_file(path, ec))
    throw companion::FileError("cannot read " + display(path) + ": not a file");
  try {
    return RandomFile::open_for_reading(path, record_length);
  } catch (const ToolError& e) {
    throw companion::FileError("cannot read " + display(path) + ": " +
                         (e.number() == err::kPathFileAccessError ? std::string("permission denied")
                                                                  : companion::describe_file_error(e.number())));
  }
}

// The job's base name: a trailing .CTL, .FRD or .DAT is taken off, so that
// `survey check SITE.FRD` checks the job SITE. The files are B.DAT, B.CTL
// and B.FRD, in upper case as the raw reader names them.
std::filesystem::path job_base(std::filesystem::path job) {
  const std::string ext = upper_case(job.extension().string());
  if (ext == ".CTL" || ext == ".FRD" || ext == ".DAT") job.replace_extension();
  return job;
}

std::filesystem::path job_file(const std::filesystem::path& base, const char* ext) {
  return std::filesystem::path(base.string() + ext);
}

std::string trimmed(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? "" : text.substr(0, end + 1));
}

// A number field of a record as the file holds it, without its blanks.
std::string field_text(std::string_view field) {
  const auto start = field.find_first_not_of(' ');
  return start == std::string_view::npos ? "" : trimmed(field.substr(start));
}

std::string name_text(std::string_view cp437) { return cp437_to_utf8(trimmed(cp437)); }

std::string number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The shortest text that reads back as the value.
std::string shortest(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string whole(long long value) { return std::to_string(value); }

bool usable(double coordinate) { return coordinate != 0 && std::isfinite(coordinate); }

// One station of the job: its CTL record and, where the FRD file holds it,
// its FRD record.
struct JobStation {
  int index = 0;
  ControlRecord control;
  std::optional<FrdRecord> frd;
  std::string name;
  long long first = 0;  // first DAT record (CTL)
  long long count = 0;  // DAT records (CTL)
};

struct Job {
  RandomFile dat;
  RandomFile ctl;
  RandomFile frd;
  std::vector<JobStation> stations;
};

Job read_job(const std::filesystem::path& base) {
  Job job{open_existing(job_file(base, ".DAT"), kDatRecordLength),
          open_existing(job_file(base, ".CTL"), kCtlRecordLength),
          open_existing(job_file(base, ".FRD"), kFrdRecordLength),
          {}};
  const auto ctl_records = job.ctl.record_count();
  const auto frd_records = job.frd.record_count();
  for (std::uint64_t k = 1; k <= ctl_records; ++k) {
    JobStation s;
    s.index = static_cast<int>(k);
    s.control = read_record<ControlRecord>(job.ctl, static_cast<double>(k));
    if (k <= frd_records) s.frd = read_record<FrdRecord>(job.frd, static_cast<double>(k));
    s.name = name_text(s.control[Field::station_name]);
    s.first = whole_number(number_value(s.control[Field::first_dat_record]));
    s.count = std::max(0LL, whole_number(number_value(s.control[Field::point_count])));
    job.stations.push_back(std::move(s));
  }
  return job;
}

[[noreturn]] void job_unreadable(const std::string& name, const ToolError& e) {
  throw companion::FileError("cannot read the files of job " + name + ": " +
                       companion::describe_file_error(e.number()));
}

Job read_job_files(const std::filesystem::path& base, const std::string& name) {
  try {
    return read_job(base);
  } catch (const ToolError& e) {
    job_unreadable(name, e);
  }
}

CheckEntry entry_for(const char* check, const JobStation& s) {
  CheckEntry e;
  e.check = check;
  e.station = s.index;
  e.name = s.name;
  return e;
}

CheckEntry job_entry(const char* check) {
  CheckEntry e;
  e.check = check;
  return e;
}

void fail(CheckEntry& e, std::string finding) {
  e.status = CheckStatus::fail;
  e.findings.push_back(std::move(finding));
}

// ---- Orientation and the STN file -------------------------------------------

double seconds_of(double packed) {
  dms_to_radians(packed);
  return static_cast<double>(static_cast<long double>(packed) * 648000.0L / half_turn());
}

void check_orientation(const JobStation& s, const StationIndex& stn, const std::string& stn_name,
                       const CheckOptions& options, CheckReport& report) {
  CheckEntry in_stn = entry_for("station-in-stn", s);
  CheckEntry ros = entry_for("ros-in-stn", s);
  CheckEntry orientation = entry_for("orientation", s);

  StationPoints p = stn.lookup(s.control);
  const std::string ro1 = name_text(s.control[Field::ro1_name]);
  const std::string ro2 = name_text(s.control[Field::ro2_name]);
  const bool ro1_known = usable(p.ro1_northing) && usable(p.ro1_easting);
  const bool ro2_known = usable(p.ro2_northing) && usable(p.ro2_easting);
  if (!(usable(p.station_northing) && usable(p.station_easting))) {
    std::string typed = "not in " + stn_name;
    if (s.frd)
      typed += "; the FRD file holds N " + field_text(s.frd->station_northing) + ", E " +
               field_text(s.frd->station_easting) + ", H " + field_text(s.frd->station_height);
    fail(in_stn, typed);
  }
  const std::string kept_nowhere =
      " not in " + stn_name + " (its typed coordinates are kept nowhere)";
  if (!ro1_known) fail(ros, "RO " + ro1 + kept_nowhere);
  if (!ro2_known && ro2 != ro1) fail(ros, "RO " + ro2 + kept_nowhere);

  // The station where the job puts it: the FRD coordinates, which the
  // reduction uses, typed ones included.
  const auto not_computed = [&](std::string why) {
    orientation.status = CheckStatus::not_computed;
    orientation.findings.push_back("not computed: " + why);
  };
  if (!s.frd) {
    not_computed("the FRD file holds no record for the station");
  } else {
    const Station station = station_from_frd(*s.frd);
    p.station_northing = station.station_northing;
    p.station_easting = station.station_easting;
    if (!(usable(p.station_northing) && usable(p.station_easting))) {
      not_computed("the station's coordinates in the FRD file are 0");
    } else if (!ro1_known || !ro2_known) {
      not_computed("RO " + (ro1_known ? ro2 : ro1) + " is not in " + stn_name);
    } else {
      const Orientation o = orient_on_ros(p, s.control);
      const double distance = o.ro2_distance;
      if (!(distance > 0)) {
        not_computed("RO " + ro2 + " lies on the station");
      } else {
        const double seconds = seconds_of(o.ro_difference);
        double radians = o.ro_difference;
        dms_to_radians(radians);
        const double offset =
            static_cast<double>(static_cast<long double>(distance) * radians * 1000.0L);
        const double tolerance =
            options.ro_tolerance ? *options.ro_tolerance : default_ro_tolerance(distance);
        const bool one_ro =
            upper_case(s.control[Field::ro1_name]) == upper_case(s.control[Field::ro2_name]) &&
            s.control[Field::ro1_direction] == s.control[Field::ro2_direction];
        orientation.values = {{"ro", ro2},
                              {"distance_m", distance},
                              {"ro_difference_seconds", seconds},
                              {"offset_mm", offset},
                              {"tolerance_seconds", tolerance},
                              {"ros_sighted", one_ro ? 1.0 : 2.0}};
        if (!(std::fabs(seconds) <= tolerance))
          fail(orientation, "RO difference " + number(seconds, 1) + " sec (" + number(offset, 1) +
                                " mm at " + number(distance, 3) + " m to " + ro2 + ") exceeds " +
                                number(tolerance, 1) + " sec");
      }
    }
  }
  report.entries.push_back(std::move(orientation));
  report.entries.push_back(std::move(in_stn));
  report.entries.push_back(std::move(ros));
}

// ---- The job's own consistency ----------------------------------------------

void check_station_coordinates(const JobStation& s, CheckReport& report) {
  if (!s.frd) return;
  CheckEntry e = entry_for("station-coordinates", s);
  const Station station = station_from_frd(*s.frd);
  if (!usable(station.station_northing) || !usable(station.station_easting))
    fail(e, "N " + field_text(s.frd->station_northing) + ", E " +
                field_text(s.frd->station_easting) +
                " in the FRD file: a coordinate typed empty or not as a number reads as 0");
  report.entries.push_back(std::move(e));
}

void check_observations(const JobStation& s, RandomFile& dat, CheckReport& report) {
  CheckEntry present = entry_for("observations", s);
  CheckEntry slope = entry_for("slope-distances", s);
  CheckEntry zenith = entry_for("zenith-angles", s);
  const auto dat_records = static_cast<long long>(dat.record_count());
  if (s.count == 0) fail(present, "no observations");
  const long long last = s.first + s.count - 1;
  if (s.count > 0 && (s.first < 1 || last > dat_records))
    fail(present, "DAT records " + whole(s.first) + " to " + whole(last) +
                      " wanted, the DAT file holds " + whole(dat_records));
  for (long long r = std::max(1LL, s.first); r <= std::min(last, dat_records); ++r) {
    const Observation o = read_record<Observation>(dat, static_cast<double>(r));
    if (o.slope_distance == 0) fail(slope, "Pt.No " + whole(r) + ": slope distance 0");
    if (!(o.zenith_angle >= 0 && o.zenith_angle <= 360))
      fail(zenith, "Pt.No " + whole(r) + ": zenith angle " + number_text(o.zenith_angle));
  }
  report.entries.push_back(std::move(present));
  report.entries.push_back(std::move(slope));
  report.entries.push_back(std::move(zenith));
}

// A station as the raw file gave it: its CTL record without the number of
// its first DAT record, and the bytes of its observations. A raw file read
// into the job a second time gives a run of stations equal to an earlier run.
std::string station_signature(const JobStation& s, RandomFile& dat) {
  std::string sig;
  for (int f = 0; f < ControlRecord::kFieldCount; ++f)
    if (f != Field::first_dat_record) sig += s.control.fields[f];
  const auto dat_records = static_cast<long long>(dat.record_count());
  for (long long r = std::max(1LL, s.first); r < s.first + s.count && r <= dat_records; ++r) {
    const Observation o = read_record<Observation>(dat, static_cast<double>(r));
    for (double v :
         {o.horizontal_angle, o.zenith_angle, o.slope_distance, o.target_height, o.point_code})
      sig += double_to_bytes(v);
  }
  return sig;
}

std::string station_range(const std::vector<JobStation>& stations, std::size_t from,
                          std::size_t length) {
  const JobStation& a = stations[from];
  const JobStation& b = stations[from + length - 1];
  std::string text = length == 1 ? "station " + whole(a.index) + " (" + a.name + ")"
                                 : "stations " + whole(a.index) + " to " + whole(b.index) + " (" +
                                       a.name + " to " + b.name + ")";
  return text + ", DAT records " + whole(a.first) + " to " + whole(b.first + b.count - 1);
}

void check_read_once(Job& job, CheckReport& report) {
  RandomFile& dat = job.dat;
  CheckEntry e = job_entry("raw-read-once");
  const auto& stations = job.stations;
  // A hash of each station's signature; two stations with the same hash are
  // compared in full (their records read again), so the search holds one
  // number a station, not the job.
  std::vector<std::size_t> hashes;
  for (const JobStation& s : stations)
    hashes.push_back(std::hash<std::string>{}(station_signature(s, dat)));
  const auto same = [&](std::size_t a, std::size_t b) {
    return hashes[a] == hashes[b] &&
           station_signature(stations[a], dat) == station_signature(stations[b], dat);
  };
  std::unordered_multimap<std::size_t, std::size_t> seen;  // hash -> station
  const auto earliest_equal = [&](std::size_t k) -> std::optional<std::size_t> {
    std::optional<std::size_t> earliest;
    const auto [from, to] = seen.equal_range(hashes[k]);
    for (auto it = from; it != to; ++it)
      if ((!earliest || it->second < *earliest) && same(it->second, k)) earliest = it->second;
    return earliest;
  };
  std::size_t k = 0;
  while (k < stations.size()) {
    const std::optional<std::size_t> earlier = earliest_equal(k);
    if (!earlier) {
      seen.emplace(hashes[k], k);
      ++k;
      continue;
    }
    // The longest run from k equal to a run from the earlier station that
    // ends before k.
    const std::size_t i = *earlier;
    std::size_t length = 1;
    while (k + length < stations.size() && i + length < k && same(i + length, k + length)) ++length;
    bool observed = false;
    for (std::size_t j = k; j < k + length; ++j) {
      observed = observed || stations[j].count > 0;
      seen.emplace(hashes[j], j);
    }
    if (observed)
      fail(e, station_range(stations, k, length) + " repeat " + station_range(stations, i, length) +
                  ": a raw file read into the job twice");
    k += length;
  }
  report.entries.push_back(std::move(e));
}

void check_whole_records(const std::filesystem::path& base, const Job& job, CheckReport& report) {
  CheckEntry e = job_entry("whole-records");
  const std::pair<const char*, const RandomFile*> files[] = {
      {".DAT", &job.dat}, {".CTL", &job.ctl}, {".FRD", &job.frd}};
  for (const auto& [ext, file] : files) {
    const auto extra = file->length_bytes() % static_cast<std::uint64_t>(file->record_length());
    if (extra != 0)
      fail(e, display(job_file(base, ext)) + " ends in a part-record of " +
                  whole(static_cast<long long>(extra)) + " bytes");
  }
  report.entries.push_back(std::move(e));
}

void check_frd_stations(const Job& job, CheckReport& report) {
  CheckEntry e = job_entry("frd-stations");
  const auto ctl = static_cast<long long>(job.ctl.record_count());
  const auto frd = static_cast<long long>(job.frd.record_count());
  if (frd < ctl) {
    std::string missing;
    for (long long k = frd; k < ctl; ++k)
      missing += (missing.empty() ? "" : ", ") + job.stations[k].name;
    fail(e, "the FRD file describes " + whole(frd) + " of the " + whole(ctl) +
                " stations of the CTL file; the reduction leaves out " + missing);
  } else if (frd > ctl) {
    fail(e, "the FRD file holds " + whole(frd) + " stations, the CTL file " + whole(ctl) +
                ": FRD records from " + whole(ctl + 1) + " on belong to no station of the job");
  }
  for (const JobStation& s : job.stations) {
    if (!s.frd) continue;
    const ControlRecord& c = s.control;
    // The FRD record carries the CTL station's name, first record and count.
    if (s.frd->station_name != c[Field::station_name] ||
        s.frd->first_dat_record != c[Field::first_dat_record].substr(0, 8) ||
        s.frd->point_count != c[Field::point_count].substr(0, 8))
      fail(e, "FRD record " + whole(s.index) + " (" + name_text(s.frd->station_name) +
                  ") does not describe CTL station " + whole(s.index) + " (" + s.name + ")");
  }
  report.entries.push_back(std::move(e));
}

// ---- The NEH file ------------------------------------------------------------

std::string point_place(double northing, double easting) {
  return "N " + number(northing, 3) + ", E " + number(easting, 3);
}

// The job reduced as the reduction reduces it, station by station from the
// FRD file, against the NEH file from the job's first record.
void check_neh(Job& job, RandomFile& neh, double first, CheckReport& report) {
  RandomFile& dat = job.dat;
  CheckEntry records = job_entry("neh-records");
  const CodeTable no_descriptions;
  LineState line;
  double next = first;
  const auto neh_records = static_cast<double>(neh.record_count());
  long long mismatches = 0;
  for (const JobStation& s : job.stations) {
    if (!s.frd) continue;
    CheckEntry open = entry_for("open-lines", s);
    CheckEntry stored = entry_for("points-stored", s);
    CheckEntry heights = entry_for("heights", s);
    Station station = station_from_frd(*s.frd);
    line.line_open = false;
    double line_start = 0;
    double line_code = 0;
    reduce_station_points(
        station, dat, line, no_descriptions,
        [&](double dat_record, const ReducedPoint& point, bool on_grid) {
          const std::string pt = "Pt.No " + whole(whole_number(dat_record));
          if (!on_grid) {
            fail(stored,
                 pt + " reduces to " + point_place(point.northing, point.easting) + ": not stored");
            return;
          }
          if (point.marker == LineMarker::line_start) {
            line_start = next;
            line_code = point.code;
          }
          if (!(std::fabs(point.height) < 10000))
            fail(heights, pt + " (NEH record " + whole(whole_number(next)) + "): height " +
                              number(point.height, 3));
          const NehRecord want = stored_values(point);
          if (next > neh_records) {
            ++mismatches;
          } else {
            const NehRecord have = read_record<NehRecord>(neh, next);
            const bool same =
                double_to_bytes(have.stored_northing) == double_to_bytes(want.stored_northing) &&
                double_to_bytes(have.stored_easting) == double_to_bytes(want.stored_easting) &&
                double_to_bytes(have.stored_height) == double_to_bytes(want.stored_height);
            if (!same && mismatches++ == 0)
              fail(records, "NEH record " + whole(whole_number(next)) + " is not " + pt +
                                " of station " + whole(s.index) + " (" + s.name + ")");
          }
          next += 1;
        });
    if (line.line_open)
      fail(open, "the line of code " + whole(whole_number(line_code)) + " from NEH record " +
                     whole(whole_number(line_start)) + " is never closed");
    report.entries.push_back(std::move(open));
    report.entries.push_back(std::move(stored));
    report.entries.push_back(std::move(heights));
  }
  if (next - 1 > neh_records)
    fail(records, "the NEH file ends at record " + whole(whole_number(neh_records)) +
                      ", the job's points run to " + whole(whole_number(next - 1)));
  if (mismatches > 1)
    fail(records,
         whole(mismatches) + " of the job's points differ from the NEH file or lie past its end");
  report.entries.push_back(std::move(records));
}

}  // namespace

CheckReport run_check(const CheckOptions& options) {
  const std::filesystem::path base = job_base(options.job);
  CheckReport report;
  report.job = display(base);
  report.tolerance =
      options.ro_tolerance ? shortest(*options.ro_tolerance) + " seconds" : kToleranceRule;
  Job job = read_job_files(base, report.job);
  report.stations = static_cast<int>(job.stations.size());

  std::optional<StationIndex> stn;
  if (options.stn) {
    RandomFile file = open_existing(*options.stn, kStnRecordLength);
    stn.emplace(file);
    report.stn = display(*options.stn);
  } else {
    report.not_run.push_back("orientation, station-in-stn, ros-in-stn: no STN file (--stn)");
  }
  std::optional<RandomFile> neh;
  if (options.neh) {
    neh = open_existing(*options.neh, kNehRecordLength);
    report.neh = display(*options.neh);
  } else {
    report.not_run.push_back(
        "neh-records, open-lines, points-stored, heights: no NEH file (--neh)");
  }

  try {
    for (const JobStation& s : job.stations) {
      if (stn) check_orientation(s, *stn, report.stn, options, report);
      check_station_coordinates(s, report);
      check_observations(s, job.dat, report);
    }
    check_read_once(job, report);
    check_whole_records(base, job, report);
    check_frd_stations(job, report);
    if (neh) check_neh(job, *neh, options.first, report);
  } catch (const ToolError& e) {
    job_unreadable(report.job, e);
  }
  return report;
}

}  // namespace survey::companion
