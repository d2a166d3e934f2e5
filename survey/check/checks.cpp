#include "survey/check/checks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

#include "common/angles.h"
#include "common/job_files.h"
#include "common/number_text.h"
#include "common/random_file.h"
#include "common/text.h"
#include "platform/cp437.h"
#include "platform/tool_error.h"
#include "rawread/repeated_stations.h"
#include "rawread/stations.h"
#include "reduce/reduction.h"
#include "survey/io/errors.h"
#include "survey/io/files.h"
#include "survey/io/job.h"

namespace survey::companion {

const char* const kToleranceRule =
    "sqrt(10^2 + (206265 x 0.005 / d)^2) seconds, d the distance to the RO in metres "
    "(10-second instrument, 5 mm centring)";

double default_ro_tolerance(double distance) {
  const long double centring = 206265.0L * 0.005L / distance;
  return static_cast<double>(std::sqrt(10.0L * 10.0L + centring * centring));
}

constexpr CheckKind kChecks[16] = {
    {CheckId::orientation, "orientation", "orientation on the ROs", CheckNeeds::stn,
     "check the station's RO names and their coordinates in the STN file; if they are right, "
     "observe the station again"},
    {CheckId::station_in_stn, "station-in-stn", "stations in the STN file", CheckNeeds::stn,
     "add the station to the STN file (survey stn build) if it is a known point, or check the "
     "coordinates typed for it"},
    {CheckId::ros_in_stn, "ros-in-stn", "ROs in the STN file", CheckNeeds::stn,
     "add the RO to the STN file (survey stn build), or correct its name in the raw file"},
    {CheckId::station_coordinates, "station-coordinates", "station coordinates not 0",
     CheckNeeds::job,
     "read the raw file into the job again and type the station's northing and easting as "
     "numbers"},
    {CheckId::observations, "observations", "every station's observations in the DAT file",
     CheckNeeds::job,
     "a set-up without observations: take it out of the raw file; records missing: make the "
     "job again from its raw files"},
    {CheckId::slope_distances, "slope-distances", "slope distances not 0", CheckNeeds::job,
     "measure the point again, or take it out of the raw file, and read the raw file again"},
    {CheckId::zenith_angles, "zenith-angles", "zenith angles within 0 to 360 degrees",
     CheckNeeds::job, "correct the zenith angle in the raw file and read the raw file again"},
    {CheckId::job_observed, "job-observed", "the job has stations and observations",
     CheckNeeds::job, "read the job's raw files into it (forlundi) before checking it"},
    {CheckId::dat_records, "dat-records", "every DAT record belongs to one station",
     CheckNeeds::job,
     "make the job again from its raw files: its CTL file does not match its DAT file"},
    {CheckId::raw_read_once, "raw-read-once", "no raw file read into the job twice",
     CheckNeeds::job, "make the job again, reading each raw file once"},
    {CheckId::whole_records, "whole-records", "DAT, CTL and FRD files of whole records",
     CheckNeeds::job, "a run was cut short: make the job again from its raw files"},
    {CheckId::frd_stations, "frd-stations", "the FRD file describes every CTL station",
     CheckNeeds::job, "orient the job again (forlundi) so that its FRD file is made anew"},
    {CheckId::open_lines, "open-lines", "every line closed at its station", CheckNeeds::neh,
     "give the line's last point its closing code in the raw file, then reduce the job again"},
    {CheckId::points_stored, "points-stored", "every point on the positive grid, stored",
     CheckNeeds::neh,
     "check the point's observations and the station's coordinates; the NEH file keeps only "
     "points of positive northing and easting"},
    {CheckId::heights, "heights", "heights below 10000, as the NEH file holds them",
     CheckNeeds::neh, "check the point's zenith angle and target height, and the station's height"},
    {CheckId::neh_records, "neh-records", "the NEH file holds the job's points", CheckNeeds::neh,
     "reduce the job again into the NEH file, or give --first the job's first record there"},
};

// The table in the order of CheckId, so that an id is its row.
static_assert([] {
  for (int i = 0; i < static_cast<int>(std::size(kChecks)); ++i)
    if (static_cast<int>(kChecks[i].id) != i) return false;
  return true;
}());

const CheckKind& check_kind(CheckId id) { return kChecks[static_cast<int>(id)]; }

namespace {

using Field = ControlRecord::Field;

// The largest record number a record file takes.
constexpr double kLargestRecord = 2147483647.0;

// ---- Reading ---------------------------------------------------------------

std::string display(const std::filesystem::path& path) { return path.string(); }

// A file of the job opened for reading its records only: the check changes
// nothing and makes nothing (the raw reader's own opening would create a
// missing file empty). The input file refuses what is no regular file,
// waits while a writer holds the file's lock and holds a shared one until
// the check is done; the records are read through the same file system.
struct ReadFile {
  InputFile guard;
  RandomFile records;
};

ReadFile open_existing(FileLayer& layer, const std::filesystem::path& path, int record_length) {
  InputFile guard(layer, path);
  try {
    return {std::move(guard), RandomFile::open_for_reading(path, record_length, layer.system)};
  } catch (const ToolError& e) {
    file_fault(e.number(), path, layer.system);
  }
}

// A field of a record as the file holds it, without its blanks, in UTF-8.
std::string field_text(std::string_view field) {
  const auto start = field.find_first_not_of(' ');
  return cp437_to_utf8(start == std::string_view::npos ? ""
                                                       : trim_right_blanks(field.substr(start)));
}

std::string name_text(std::string_view cp437) { return cp437_to_utf8(trim_right_blanks(cp437)); }

std::string number(double value, int decimals) { return fixed_text(value, decimals); }

std::string whole(long long value) { return std::to_string(value); }

bool usable(double coordinate) { return coordinate != 0 && std::isfinite(coordinate); }

// A record number or count of a CTL or FRD field as the job's tools read it;
// false when it is no whole number a record file can take.
bool record_figure(double value, double lowest, long long& figure) {
  if (!(value >= lowest && value <= kLargestRecord)) return false;
  figure = whole_number(value);
  return true;
}

// One station of the job: its CTL record and, where the FRD file holds it,
// its FRD record.
struct CtlStation {
  int index = 0;
  ControlRecord control;
  std::optional<FrdRecord> frd;
  std::string name;
  long long first = 0;   // first DAT record (CTL)
  long long count = 0;   // DAT records (CTL)
  std::string unusable;  // why first and count cannot be used, or empty
};

// What the checks across stations keep of each station: where its DAT
// records lie and a hash of what the raw file gave it.
struct StationSpan {
  long long first = 0;
  long long count = 0;  // 0 when unusable
  std::uint64_t hash = 0;
};

struct Job {
  std::filesystem::path dat_path, ctl_path, frd_path;
  ReadFile dat_file, ctl_file, frd_file;
  RandomFile& dat = dat_file.records;
  RandomFile& ctl = ctl_file.records;
  RandomFile& frd = frd_file.records;
  long long stations = 0;
  long long frd_records = 0;
  long long dat_records = 0;
};

CtlStation read_station(Job& job, long long k) {
  CtlStation s;
  s.index = static_cast<int>(k);
  s.control = read_record<ControlRecord>(job.ctl, static_cast<double>(k));
  if (k <= job.frd_records) s.frd = read_record<FrdRecord>(job.frd, static_cast<double>(k));
  s.name = name_text(s.control[Field::station_name]);
  const double first = number_value(s.control[Field::first_dat_record]);
  const double count = number_value(s.control[Field::point_count]);
  if (!record_figure(count, 0, s.count))
    s.unusable = "point count " + field_text(s.control[Field::point_count]) +
                 " in the CTL record is no number of observations";
  else if (s.count > 0 && !record_figure(first, 1, s.first))
    s.unusable = "first DAT record " + field_text(s.control[Field::first_dat_record]) +
                 " in the CTL record is no record number";
  else if (s.count > 0 &&
           static_cast<double>(s.first) + static_cast<double>(s.count) - 1 > kLargestRecord)
    s.unusable = "point count " + whole(s.count) + " from DAT record " + whole(s.first) +
                 " runs past the largest record number";
  if (!s.unusable.empty()) s.first = s.count = 0;
  return s;
}

std::string station_words(long long index, const std::string& name) {
  return "station " + whole(index) + " (" + name + ")";
}

// An entry being made: its findings, of which the first kept ones are
// kept and the rest counted.
class Entry {
 public:
  Entry(CheckId check, const CtlStation* s) {
    e_.check = check;
    if (s) {
      e_.station = s->index;
      e_.name = s->name;
    }
  }
  void fail(std::string finding) {
    e_.status = CheckStatus::fail;
    add(std::move(finding));
  }
  void add(std::string finding) {
    if (e_.findings.size() < kKept)
      e_.findings.push_back(std::move(finding));
    else
      ++more_;
  }
  CheckEntry& entry() { return e_; }
  void send(CheckSink& sink) {
    if (more_ > 0) e_.findings.push_back("and " + whole(more_) + " more of the same");
    sink.entry(e_);
  }

 private:
  static constexpr std::size_t kKept = kShownFindings;
  CheckEntry e_;
  long long more_ = 0;
};

// The run's state: the sink and whether every check passed so far.
struct Run {
  CheckSink& sink;
  bool passed = true;
  void send(Entry& e) {
    const CheckStatus status = e.entry().status;
    if (status == CheckStatus::fail || status == CheckStatus::not_computed) passed = false;
    e.send(sink);
  }
};

// ---- Orientation and the STN file -------------------------------------------

double seconds_of(double packed) {
  dms_to_radians(packed);
  return static_cast<double>(static_cast<long double>(packed) * 648000.0L / half_turn());
}

void check_orientation(const CtlStation& s, const StationIndex& stn, const std::string& stn_name,
                       const CheckOptions& options, Run& run) {
  Entry in_stn(CheckId::station_in_stn, &s);
  Entry ros(CheckId::ros_in_stn, &s);
  Entry orientation(CheckId::orientation, &s);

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
    in_stn.fail(typed);
  }
  const std::string kept_nowhere =
      " not in " + stn_name + " (its typed coordinates are kept nowhere)";
  if (!ro1_known) ros.fail("RO " + ro1 + kept_nowhere);
  if (!ro2_known && ro2 != ro1) ros.fail("RO " + ro2 + kept_nowhere);

  // The station where the job puts it: the FRD coordinates, which the
  // reduction uses, typed ones included.
  CheckEntry& o = orientation.entry();
  const auto not_computed = [&](std::string why) {
    o.status = CheckStatus::not_computed;
    o.findings.push_back("not computed: " + why);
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
      const Orientation oriented = orient_on_ros(p, s.control);
      const double distance = oriented.ro2_distance;
      if (!(distance > 0)) {
        not_computed("RO " + ro2 + " lies on the station");
      } else {
        const double seconds = seconds_of(oriented.ro_difference);
        double radians = oriented.ro_difference;
        dms_to_radians(radians);
        const double offset =
            static_cast<double>(static_cast<long double>(distance) * radians * 1000.0L);
        const double tolerance =
            options.ro_tolerance ? *options.ro_tolerance : default_ro_tolerance(distance);
        // One RO sighted fills both slots with it: the difference is 0 by
        // construction and says nothing of the orientation.
        const bool one_ro =
            upper_case(s.control[Field::ro1_name]) == upper_case(s.control[Field::ro2_name]) &&
            s.control[Field::ro1_direction] == s.control[Field::ro2_direction];
        o.values = {{"ro", ro2},
                    {"distance_m", distance},
                    {"ro_difference_seconds", seconds},
                    {"offset_mm", offset},
                    {"tolerance_seconds", tolerance},
                    {"ros_sighted", one_ro ? 1.0 : 2.0}};
        if (one_ro) {
          o.status = CheckStatus::not_checked;
          o.findings.push_back("not checked (one RO)");
        } else if (!(std::fabs(seconds) <= tolerance)) {
          orientation.fail("RO difference " + number(seconds, 1) + " sec (" + number(offset, 1) +
                           " mm at " + number(distance, 3) + " m to " + ro2 + ") exceeds " +
                           number(tolerance, 1) + " sec");
        }
      }
    }
  }
  run.send(orientation);
  run.send(in_stn);
  run.send(ros);
}

// ---- The job's own consistency ----------------------------------------------

void check_station_coordinates(const CtlStation& s, Run& run) {
  if (!s.frd) return;
  Entry e(CheckId::station_coordinates, &s);
  const Station station = station_from_frd(*s.frd);
  if (!usable(station.station_northing) || !usable(station.station_easting))
    e.fail("N " + field_text(s.frd->station_northing) + ", E " +
           field_text(s.frd->station_easting) +
           " in the FRD file: a coordinate typed empty or not as a number reads as 0");
  run.send(e);
}

// FNV-1a, 64 bits: the hash of what the raw file gave a station.
struct Hash {
  std::uint64_t value = 14695981039346656037ULL;
  void add(std::string_view bytes) {
    for (const char c : bytes) {
      value ^= static_cast<unsigned char>(c);
      value *= 1099511628211ULL;
    }
  }
};

// The CTL record of a station without the number of its first DAT record:
// a raw file read again gives the same fields at another place.
void add_control(Hash& h, const ControlRecord& c) { h.add(station_fields(c)); }

// The observations of the station, one DAT record at a time; returns what
// the checks across stations keep of it.
StationSpan check_observations(const CtlStation& s, Job& job, Run& run) {
  Entry present(CheckId::observations, &s);
  Entry slope(CheckId::slope_distances, &s);
  Entry zenith(CheckId::zenith_angles, &s);
  Hash hash;
  add_control(hash, s.control);
  const long long dat_records = job.dat_records;
  if (!s.unusable.empty())
    present.fail(s.unusable);
  else if (s.count == 0)
    present.fail("no observations");
  const long long last = s.first + s.count - 1;
  if (s.count > 0 && last > dat_records)
    present.fail("DAT records " + whole(s.first) + " to " + whole(last) +
                 " wanted, the DAT file holds " + whole(dat_records));
  for (long long r = s.first; s.count > 0 && r <= std::min(last, dat_records); ++r) {
    const std::string& bytes = job.dat.read(static_cast<double>(r));
    hash.add(bytes);
    const Observation o = decode<Observation>(bytes);
    if (o.slope_distance == 0) slope.fail("Pt.No " + whole(r) + ": slope distance 0");
    if (!(o.zenith_angle >= 0 && o.zenith_angle <= 360))
      zenith.fail("Pt.No " + whole(r) + ": zenith angle " + number_text(o.zenith_angle));
  }
  run.send(present);
  run.send(slope);
  run.send(zenith);
  return {s.first, s.count, hash.value};
}

void check_job_observed(const Job& job, const std::vector<StationSpan>& spans, Run& run) {
  Entry e(CheckId::job_observed, nullptr);
  long long observed = 0;
  for (const StationSpan& s : spans)
    observed += std::max(0LL, std::min(s.first + s.count - 1, job.dat_records) - s.first + 1);
  if (job.stations == 0)
    e.fail(display(job.ctl_path) + " holds no station: the job is empty");
  else if (observed == 0)
    e.fail("no station of the job has an observation in " + display(job.dat_path));
  run.send(e);
}

// Every DAT record belongs to exactly one station: stations whose ranges
// overlap share records (one station's points would be reduced twice, from
// two set-ups), and records between or after the ranges belong to none
// (observations the reduction never reduces).
void check_dat_records(Job& job, const std::vector<StationSpan>& spans, Run& run) {
  Entry e(CheckId::dat_records, nullptr);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (spans[i].count > 0) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return spans[a].first < spans[b].first; });
  const auto name = [&](std::size_t i) {
    return station_words(static_cast<long long>(i) + 1,
                         name_text(read_record<ControlRecord>(
                             job.ctl, static_cast<double>(i + 1))[Field::station_name]));
  };
  const auto range = [](long long from, long long to) {
    return from == to ? "DAT record " + whole(from)
                      : "DAT records " + whole(from) + " to " + whole(to);
  };
  long long covered = 0;                // the last record of the stations so far
  std::optional<std::size_t> reaching;  // the station that reaches `covered`
  for (const std::size_t i : order) {
    const long long first = spans[i].first;
    const long long last = std::min(first + spans[i].count - 1, job.dat_records);
    if (first > job.dat_records) continue;  // past the file: the observations check says so
    if (first > covered + 1)
      e.fail(range(covered + 1, first - 1) +
             (reaching ? " between " + name(*reaching) + " and " : std::string(" before ")) +
             name(i) + " belong to no station");
    else if (reaching && first <= covered)
      e.fail(name(*reaching) + " and " + name(i) + " share " +
             range(first, std::min(covered, last)));
    if (last > covered) {
      covered = last;
      reaching = i;
    }
  }
  if (reaching && covered < job.dat_records)
    e.fail(range(covered + 1, job.dat_records) + " after " + name(*reaching) +
           " belong to no station");
  run.send(e);
}

// Runs of stations equal to an earlier run: each station k has the hash
// hashes[k], and same(a, b) compares two stations in full. A run starts at
// a station equal to an earlier one and is as long as it stays equal to the
// run from that earlier station, which must end before it. The rule of a raw
// file read into a job twice.
struct RepeatedRun {
  std::size_t from = 0;
  std::size_t earlier = 0;
  std::size_t length = 0;
};
std::vector<RepeatedRun> repeated_runs(const std::vector<std::uint64_t>& hashes,
                                       const std::function<bool(std::size_t, std::size_t)>& same) {
  std::vector<RepeatedRun> runs;
  const auto equal = [&](std::size_t a, std::size_t b) {
    return hashes[a] == hashes[b] && same(a, b);
  };
  // The stations by hash, then by number: the stations before k that may
  // equal it are a run of this list, the earliest first.
  std::vector<std::pair<std::uint64_t, std::size_t>> by_hash;
  by_hash.reserve(hashes.size());
  for (std::size_t k = 0; k < hashes.size(); ++k) by_hash.emplace_back(hashes[k], k);
  std::sort(by_hash.begin(), by_hash.end());
  const auto earliest_equal = [&](std::size_t k) -> std::optional<std::size_t> {
    for (auto it =
             std::lower_bound(by_hash.begin(), by_hash.end(), std::pair{hashes[k], std::size_t{0}});
         it != by_hash.end() && it->first == hashes[k] && it->second < k; ++it)
      if (same(it->second, k)) return it->second;
    return std::nullopt;
  };
  std::size_t k = 0;
  while (k < hashes.size()) {
    const std::optional<std::size_t> earlier = earliest_equal(k);
    if (!earlier) {
      ++k;
      continue;
    }
    const std::size_t i = *earlier;
    std::size_t length = 1;
    while (k + length < hashes.size() && i + length < k && equal(i + length, k + length)) ++length;
    runs.push_back({k, i, length});
    k += length;
  }
  return runs;
}

// Two stations as the raw file gave them: the same CTL fields (but the
// first DAT record) and the same observations, record for record.
bool same_station(Job& job, const std::vector<StationSpan>& spans, std::size_t a, std::size_t b) {
  const ControlRecord ca = read_record<ControlRecord>(job.ctl, static_cast<double>(a + 1));
  const ControlRecord cb = read_record<ControlRecord>(job.ctl, static_cast<double>(b + 1));
  if (station_fields(ca) != station_fields(cb)) return false;
  const auto present = [&](const StationSpan& s) {
    return std::max(0LL, std::min(s.first + s.count - 1, job.dat_records) - s.first + 1);
  };
  const long long n = present(spans[a]);
  if (n != present(spans[b])) return false;
  for (long long r = 0; r < n; ++r) {
    const std::string first = job.dat.read(static_cast<double>(spans[a].first + r));
    if (first != job.dat.read(static_cast<double>(spans[b].first + r))) return false;
  }
  return true;
}

void check_read_once(Job& job, const std::vector<StationSpan>& spans, Run& run) {
  Entry e(CheckId::raw_read_once, nullptr);
  std::vector<std::uint64_t> hashes;
  hashes.reserve(spans.size());
  for (const StationSpan& s : spans) hashes.push_back(s.hash);
  const auto describe = [&](std::size_t from, std::size_t length) {
    const auto station_name = [&](std::size_t i) {
      return name_text(
          read_record<ControlRecord>(job.ctl, static_cast<double>(i + 1))[Field::station_name]);
    };
    const StationSpan& a = spans[from];
    const StationSpan& b = spans[from + length - 1];
    const std::string text =
        length == 1 ? station_words(static_cast<long long>(from) + 1, station_name(from))
                    : "stations " + whole(static_cast<long long>(from) + 1) + " to " +
                          whole(static_cast<long long>(from + length)) + " (" + station_name(from) +
                          " to " + station_name(from + length - 1) + ")";
    return text + ", DAT records " + whole(a.first) + " to " + whole(b.first + b.count - 1);
  };
  for (const RepeatedRun& r : repeated_runs(
           hashes, [&](std::size_t a, std::size_t b) { return same_station(job, spans, a, b); })) {
    bool observed = false;
    for (std::size_t j = r.from; j < r.from + r.length; ++j)
      observed = observed || spans[j].count > 0;
    if (observed)
      e.fail(describe(r.from, r.length) + " repeat " + describe(r.earlier, r.length) +
             ": a raw file read into the job twice");
  }
  run.send(e);
}

void check_whole_records(const Job& job, Run& run) {
  Entry e(CheckId::whole_records, nullptr);
  const std::pair<const std::filesystem::path*, const RandomFile*> files[] = {
      {&job.dat_path, &job.dat}, {&job.ctl_path, &job.ctl}, {&job.frd_path, &job.frd}};
  for (const auto& [path, file] : files) {
    const auto extra = file->length_bytes() % static_cast<std::uint64_t>(file->record_length());
    if (extra != 0)
      e.fail(display(*path) + " ends in a part-record of " + whole(static_cast<long long>(extra)) +
             " bytes");
  }
  run.send(e);
}

void check_frd_stations(Job& job, Run& run) {
  Entry e(CheckId::frd_stations, nullptr);
  const long long ctl = job.stations;
  const long long frd = job.frd_records;
  if (frd < ctl) {
    std::string missing;
    constexpr long long kNamed = 10;
    for (long long k = frd + 1; k <= std::min(ctl, frd + kNamed); ++k)
      missing += (missing.empty() ? "" : ", ") +
                 name_text(read_record<ControlRecord>(job.ctl,
                                                      static_cast<double>(k))[Field::station_name]);
    if (ctl - frd > kNamed) missing += " and " + whole(ctl - frd - kNamed) + " more";
    e.fail("the FRD file describes " + whole(frd) + " of the " + whole(ctl) +
           " stations of the CTL file; the reduction leaves out " + missing);
  } else if (frd > ctl) {
    e.fail("the FRD file holds " + whole(frd) + " stations, the CTL file " + whole(ctl) +
           ": FRD records from " + whole(ctl + 1) + " on belong to no station of the job");
  }
  for (long long k = 1; k <= std::min(ctl, frd); ++k) {
    const ControlRecord c = read_record<ControlRecord>(job.ctl, static_cast<double>(k));
    const FrdRecord f = read_record<FrdRecord>(job.frd, static_cast<double>(k));
    // The FRD record carries the CTL station's name, first record and count.
    if (f.station_name != c[Field::station_name] ||
        f.first_dat_record != c[Field::first_dat_record].substr(0, 8) ||
        f.point_count != c[Field::point_count].substr(0, 8))
      e.fail("FRD record " + whole(k) + " (" + name_text(f.station_name) +
             ") does not describe CTL station " + whole(k) + " (" +
             name_text(c[Field::station_name]) + ")");
  }
  run.send(e);
}

// ---- The NEH file ------------------------------------------------------------

std::string point_place(double northing, double easting) {
  return "N " + number(northing, 3) + ", E " + number(easting, 3);
}

// Whether the reduction can reduce the station as its FRD record gives it:
// a first record and a count that are record numbers.
bool reducible(const Station& station) {
  long long first = 0, count = 0;
  return record_figure(station.point_count, 0, count) &&
         (count == 0 ||
          (record_figure(station.first_dat_record, 1, first) &&
           static_cast<double>(first) + static_cast<double>(count) - 1 <= kLargestRecord));
}

// The job reduced as the reduction reduces it, station by station from the
// FRD file, against the NEH file from the job's first record.
void check_neh(Job& job, RandomFile& neh, double first, Run& run) {
  Entry records(CheckId::neh_records, nullptr);
  const CodeTable no_descriptions;
  LineState line;
  double next = first;
  const auto neh_records = static_cast<double>(neh.record_count());
  long long mismatches = 0;
  for (long long k = 1; k <= job.stations; ++k) {
    const CtlStation s = read_station(job, k);
    if (!s.frd) continue;
    Entry open(CheckId::open_lines, &s);
    Entry stored(CheckId::points_stored, &s);
    Entry heights(CheckId::heights, &s);
    Station station = station_from_frd(*s.frd);
    line.line_open = false;
    double line_start = 0;
    double line_code = 0;
    if (reducible(station))
      reduce_station_points(
          station, job.dat, line, no_descriptions,
          [&](double dat_record, const ReducedPoint& point, bool on_grid) {
            const std::string pt = "Pt.No " + whole(whole_number(dat_record));
            if (!on_grid) {
              stored.fail(pt + " reduces to " + point_place(point.northing, point.easting) +
                          ": not stored");
              return;
            }
            if (point.marker == LineMarker::line_start) {
              line_start = next;
              line_code = point.code;
            }
            if (!(std::fabs(point.height) < 10000))
              heights.fail(pt + " (NEH record " + whole(whole_number(next)) + "): height " +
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
                records.fail("NEH record " + whole(whole_number(next)) + " is not " + pt + " of " +
                             station_words(s.index, s.name));
            }
            next += 1;
          });
    if (line.line_open)
      open.fail("the line of code " + whole(whole_number(line_code)) + " from NEH record " +
                whole(whole_number(line_start)) + " is never closed");
    if (!reducible(station))
      for (Entry* e : {&open, &stored, &heights}) {
        e->entry().status = CheckStatus::not_computed;
        e->add(
            "not computed: the FRD record's first DAT record and point count are no record "
            "numbers");
      }
    run.send(open);
    run.send(stored);
    run.send(heights);
  }
  if (next - 1 > neh_records)
    records.fail("the NEH file ends at record " + whole(whole_number(neh_records)) +
                 ", the job's points run to " + whole(whole_number(next - 1)));
  if (mismatches > 1)
    records.fail(whole(mismatches) +
                 " of the job's points differ from the NEH file or lie past its end");
  run.send(records);
}

// The keys of the checks that need the file, as a list.
std::string keys_needing(CheckNeeds needs) {
  std::string keys;
  for (const CheckKind& kind : kChecks)
    if (kind.needs == needs) keys += (keys.empty() ? "" : ", ") + std::string(kind.key);
  return keys;
}

[[noreturn]] void job_unreadable(const std::string& name, const ToolError& e) {
  throw FileError("cannot read the files of job " + name + ": " + describe_file_error(e.number()));
}

}  // namespace

bool run_check(const CheckOptions& options, CheckSink& sink) {
  FileLayer host;
  FileLayer& files = options.files ? *options.files : host;
  const JobFiles found = find_job(files.system, options.job);
  CheckHeader header;
  header.job = display(found.base);
  header.tolerance =
      options.ro_tolerance ? shortest_text(*options.ro_tolerance) + " seconds" : kToleranceRule;
  Job job{found.dat,
          found.ctl,
          found.frd,
          open_existing(files, found.dat, kDatRecordLength),
          open_existing(files, found.ctl, kCtlRecordLength),
          open_existing(files, found.frd, kFrdRecordLength)};

  std::optional<StationIndex> stn;
  if (options.stn) {
    ReadFile file = open_existing(files, *options.stn, kStnRecordLength);
    stn.emplace(file.records);
    header.stn = display(*options.stn);
  } else {
    header.not_run.push_back(keys_needing(CheckNeeds::stn) + ": no STN file (--stn)");
  }
  std::optional<ReadFile> neh;
  if (options.neh) {
    neh.emplace(open_existing(files, *options.neh, kNehRecordLength));
    header.neh = display(*options.neh);
  } else {
    header.not_run.push_back(keys_needing(CheckNeeds::neh) + ": no NEH file (--neh)");
  }

  Run run{sink};
  try {
    job.stations = static_cast<long long>(job.ctl.record_count());
    job.frd_records = static_cast<long long>(job.frd.record_count());
    job.dat_records = static_cast<long long>(job.dat.record_count());
    header.stations = job.stations;
    sink.begin(header);
    std::vector<StationSpan> spans;
    spans.reserve(static_cast<std::size_t>(job.stations));
    for (long long k = 1; k <= job.stations; ++k) {
      const CtlStation s = read_station(job, k);
      if (stn) check_orientation(s, *stn, header.stn, options, run);
      check_station_coordinates(s, run);
      spans.push_back(check_observations(s, job, run));
    }
    check_job_observed(job, spans, run);
    check_dat_records(job, spans, run);
    check_read_once(job, spans, run);
    check_whole_records(job, run);
    check_frd_stations(job, run);
    if (neh) check_neh(job, neh->records, options.first, run);
  } catch (const ToolError& e) {
    job_unreadable(header.job, e);
  }
  sink.end(run.passed);
  return run.passed;
}

CheckReport run_check(const CheckOptions& options) {
  CheckReport report;
  run_check(options, report);
  return report;
}

}  // namespace survey::companion
