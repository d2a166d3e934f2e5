#include "survey/check/checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/job_files.h"
#include "common/random_file.h"
#include "rawread/forlundi.h"
#include "reduce/quenzia.h"
#include "survey/cli/arguments.h"
#include "survey/stn/csv.h"
#include "survey/testdata/sample_listing.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tool.h"

namespace survey::companion {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::TestTool;
using testing::write_bytes;
using sample_job::sample_dir;

// T1's coordinates as the office types them for the sample job.
const char* const kT1Answers = "5040.5\n2150.25\n50.9\n";

// A folder for one job: the sample's STN file of control points
// (CONTROL.STN, which lacks the traverse point T1) and the same with T1
// (KNOWN.STN).
class JobDir {
 public:
  JobDir() {
    const std::string control = read_bytes(sample_dir() / "CONTROL.csv");
    write_stn_file(path("CONTROL.STN"), parse_station_csv(control));
    write_stn_file(path("KNOWN.STN"), parse_station_csv(control + "T1,5040.5,2150.25,50.9\n"));
  }
  fs::path path(const std::string& name) const { return dir_.path() / name; }
  fs::path job() const { return path("SITE"); }

  // The sample's own job files, as the suite makes them.
  void copy_sample() const {
    for (const char* name : {"SITE.DAT", "SITE.CTL", "SITE.FRD", "SITE.NEH"})
      fs::copy_file(sample_dir() / "expected" / name, path(name));
  }

  // Reads `raw` into job SITE with the raw reader, orienting on the STN file
  // `stn` and answering its questions with `answers`.
  void read_raw(const std::string& raw, const std::string& stn, const std::string& answers) const {
    TestTool t("xn\nSITE.RAW\nSITE\n" + stn + "\n" + answers);
    for (const auto& f : fs::directory_iterator(dir_.path()))
      fs::copy_file(f.path(), t.dir() / f.path().filename());
    t.put_file("SITE.RAW", raw);
    ASSERT_EQ(run_forlundi(t.tool()), 0) << t.stream();
    for (const auto& f : fs::directory_iterator(t.dir()))
      fs::copy_file(f.path(), path(f.path().filename().string()),
                    fs::copy_options::overwrite_existing);
  }

  // Reduces job SITE into SITE.NEH with the reduction (the sample's code
  // table).
  void reduce() const {
    TestTool t("xn\nSITE\nSITE\n");
    for (const auto& f : fs::directory_iterator(dir_.path()))
      fs::copy_file(f.path(), t.dir() / f.path().filename());
    fs::copy_file(sample_dir() / "PCOD.TXT", t.dir() / "PCOD.TXT");
    ASSERT_EQ(run_quenzia(t.tool()), 0) << t.stream();
    fs::copy_file(t.dir() / "SITE.NEH", path("SITE.NEH"), fs::copy_options::overwrite_existing);
  }

 private:
  TempDir dir_;
};

std::string sample_raw() { return read_bytes(sample_dir() / "expected" / "SITE.RAW"); }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

const CheckEntry* find_entry(const CheckReport& r, const std::string& check, int station = 0) {
  for (const CheckEntry& e : r.entries)
    if (check_kind(e.check).key == check && e.station == station) return &e;
  return nullptr;
}

// Every entry that fails or cannot be computed, as "check station: finding
// | finding".
std::vector<std::string> failures(const CheckReport& r) {
  std::vector<std::string> out;
  for (const CheckEntry& e : r.entries) {
    if (e.status == CheckStatus::pass || e.status == CheckStatus::not_checked) continue;
    std::string line = check_kind(e.check).key + std::string(" ") + std::to_string(e.station) + ":";
    for (const std::string& f : e.findings) line += " " + f;
    out.push_back(line);
  }
  return out;
}

double value(const CheckEntry& e, const std::string& key) {
  for (const CheckValue& v : e.values)
    if (v.key == key) return std::get<double>(v.value);
  ADD_FAILURE() << "no value " << key << " in " << check_kind(e.check).key;
  return 0;
}

CheckOptions options_for(const JobDir& d, const char* stn = "KNOWN.STN") {
  CheckOptions o;
  o.job = d.job();
  if (stn != nullptr) o.stn = d.path(stn);
  return o;
}

// `survey check ARGS...`: the exit status, with standard output and error.
int survey_check(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  args.insert(args.begin(), "check");
  return cli::run_survey(args, out, err);
}

TEST(Check, SampleJobPasses) {
  JobDir d;
  d.copy_sample();
  CheckOptions o = options_for(d);
  o.neh = d.path("SITE.NEH");
  const CheckReport r = run_check(o);
  EXPECT_TRUE(r.passed) << ::testing::PrintToString(failures(r));
  EXPECT_TRUE(r.header.not_run.empty());
  EXPECT_EQ(r.header.stations, 3);
  EXPECT_EQ(r.header.tolerance, kToleranceRule);
  // The raw reader reports these stations' differences as 0.1, 0.1 and -0.1.
  const double seconds[] = {0.1, 0.1, -0.1};
  for (int k = 1; k <= 3; ++k) {
    const CheckEntry* e = find_entry(r, "orientation", k);
    ASSERT_NE(e, nullptr) << k;
    EXPECT_NEAR(value(*e, "ro_difference_seconds"), seconds[k - 1], 0.05) << k;
    const double d = value(*e, "distance_m");
    EXPECT_GT(d, 50) << k;
    EXPECT_DOUBLE_EQ(value(*e, "tolerance_seconds"), default_ro_tolerance(d)) << k;
    EXPECT_NEAR(value(*e, "offset_mm"), d * value(*e, "ro_difference_seconds") / 206.264806, 1e-6)
        << k;
  }
  std::ostringstream out, err;
  EXPECT_EQ(survey_check({d.job().string(), "--stn", d.path("KNOWN.STN").string(), "--neh",
                          d.path("SITE.NEH").string()},
                         out, err),
            0)
      << err.str();
  EXPECT_NE(out.str().find("\nResult: every check passes\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("RO tolerance: sqrt(10^2 + (206265 x 0.005 / d)^2) seconds,\n  d the "
                           "distance to the RO in metres"),
            std::string::npos);
}

// The README shows the report of the sample job: the text is this report.
TEST(Check, ReadmeShowsTheSampleReport) {
  const std::string shown =
      testing::readme_example("survey check SITE --stn KNOWN.STN --neh SITE.NEH", "\n\n#");

  JobDir d;
  d.copy_sample();
  const fs::path cwd = fs::current_path();
  fs::current_path(d.path(""));
  CheckOptions o;
  o.job = "SITE";
  o.stn = "KNOWN.STN";
  o.neh = "SITE.NEH";
  const std::string text = report_text(run_check(o));
  fs::current_path(cwd);
  EXPECT_EQ(shown, text);
}

TEST(Check, DefaultToleranceRule) {
  // 10 seconds of the instrument and 5 mm of centring at d metres.
  EXPECT_NEAR(default_ro_tolerance(100), 14.365345, 1e-6);
  EXPECT_NEAR(default_ro_tolerance(103.1325), 10.0 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(default_ro_tolerance(1e9), 10, 1e-9);
}

TEST(Check, StationTypedNotInStnFile) {
  JobDir d;
  d.copy_sample();
  const CheckReport r = run_check(options_for(d, "CONTROL.STN"));
  const std::vector<std::string> want = {"station-in-stn 3: not in " +
                                         d.path("CONTROL.STN").string() +
                                         "; the FRD file holds N 5040.5, E 2150.25, H 50.9"};
  EXPECT_EQ(failures(r), want);
  // T1's orientation still counts: its ROs are control points.
  EXPECT_EQ(find_entry(r, "orientation", 3)->status, CheckStatus::pass);
}

TEST(Check, RoDirectionOffFiveMinutesFailsThatStation) {
  JobDir d;
  // The second RO of the first station, CP3, observed at 73 41 09.2
  // instead of 73 36 09.2.
  d.read_raw(replaced(sample_raw(), "21=73.36092 ", "21=73.41092 "), "KNOWN", "");
  const CheckReport r = run_check(options_for(d));
  ASSERT_EQ(failures(r).size(), 1u) << ::testing::PrintToString(failures(r));
  const CheckEntry* e = find_entry(r, "orientation", 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->status, CheckStatus::fail);
  EXPECT_EQ(e->name, "CP1");
  EXPECT_NEAR(value(*e, "ro_difference_seconds"), 300.1, 0.2);

  std::ostringstream out, err;
  EXPECT_EQ(survey_check({d.job().string(), "--stn", d.path("KNOWN.STN").string()}, out, err), 1);
  const std::string text = out.str();
  const auto row = text.find("STN   1  CP1");
  ASSERT_NE(row, std::string::npos) << text;
  const std::string line = text.substr(row, text.find('\n', row) - row);
  EXPECT_NE(line.find("300.1 s "), std::string::npos) << line;
  EXPECT_NE(line.find("FAIL"), std::string::npos) << line;
  EXPECT_NE(text.find("Result: FAIL (orientation)"), std::string::npos) << text;
  // The failing check says what to do about it.
  EXPECT_NE(text.find("FAIL  orientation on the ROs\n      What to do: check the station's RO "
                      "names and their coordinates in the STN file;"),
            std::string::npos)
      << text;
}

TEST(Check, FixedToleranceReplacesTheRule) {
  JobDir d;
  d.copy_sample();
  CheckOptions o = options_for(d);
  o.ro_tolerance = 0.05;  // below the sample's 0.1 seconds
  const CheckReport r = run_check(o);
  EXPECT_EQ(r.header.tolerance, "0.05 seconds");
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(find_entry(r, "orientation", k)->status, CheckStatus::fail) << k;
    EXPECT_EQ(value(*find_entry(r, "orientation", k), "tolerance_seconds"), 0.05);
  }
  o.ro_tolerance = 1;
  EXPECT_TRUE(run_check(o).passed);
}

TEST(Check, StationTypedTenMetresOffFailsItsOrientation) {
  JobDir d;
  d.read_raw(sample_raw(), "CONTROL", "5050.5\n2150.25\n50.9\n");
  const CheckReport r = run_check(options_for(d));
  ASSERT_EQ(failures(r).size(), 1u) << ::testing::PrintToString(failures(r));
  const CheckEntry* e = find_entry(r, "orientation", 3);
  EXPECT_EQ(e->status, CheckStatus::fail);
  EXPECT_EQ(e->name, "T1");
  EXPECT_GT(std::fabs(value(*e, "offset_mm")), 1000);
}

TEST(Check, StationTypedEmptyFailsAndIsNotOriented) {
  JobDir d;
  d.read_raw(sample_raw(), "CONTROL", "5040.5\n2150.25\n50.9\n");
  // T1 as a raw reader that took any answer left it: a decimal comma read
  // as 5040, an empty answer as 0.
  RandomFile frd = RandomFile::open_path(d.path("SITE.FRD"), kFrdRecordLength);
  FrdRecord t1 = read_record<FrdRecord>(frd, 3);
  t1.station_northing = " 5040";
  t1.station_easting = " 0";
  write_record(frd, 3, t1);
  frd.close();
  const CheckReport r = run_check(options_for(d));
  const CheckEntry* typed = find_entry(r, "station-coordinates", 3);
  EXPECT_EQ(typed->status, CheckStatus::fail);
  EXPECT_EQ(typed->findings.at(0),
            "N 5040, E 0 in the FRD file: a coordinate typed empty or not as a number reads as 0");
  EXPECT_EQ(find_entry(r, "orientation", 3)->status, CheckStatus::not_computed);
  EXPECT_FALSE(r.passed);
}

TEST(Check, RawFileReadTwiceIsReported) {
  JobDir d;
  d.read_raw(sample_raw(), "KNOWN", "");
  // The raw reader asks before it reads a raw file into the job again.
  d.read_raw(sample_raw(), "KNOWN", "Y\n");
  const CheckReport r = run_check(options_for(d));
  const std::vector<std::string> want = {
      "raw-read-once 0: stations 4 to 6 (CP1 to T1), DAT records 46 to 90 repeat stations 1 to "
      "3 (CP1 to T1), DAT records 1 to 45: a raw file read into the job twice"};
  EXPECT_EQ(failures(r), want);
}

TEST(Check, StationRepeatedWithOtherObservationsIsNoRepeat) {
  JobDir d;
  d.read_raw(sample_raw(), "KNOWN", "");
  // The same set-ups observed again: the same CTL fields, another distance.
  d.read_raw(replaced(sample_raw(), "9=26.536 ", "9=26.537 "), "KNOWN", "");
  const CheckReport r = run_check(options_for(d));
  // Stations 5 and 6 repeat 2 and 3; station 4 differs in one distance.
  ASSERT_EQ(failures(r).size(), 1u) << ::testing::PrintToString(failures(r));
  EXPECT_EQ(failures(r)[0].find("raw-read-once 0: stations 5 to 6 (CP3 to T1), DAT records 62 to "
                                "90 repeat stations 2 to 3"),
            0u)
      << failures(r)[0];
}

TEST(Check, DamagedJobFiles) {
  struct Case {
    const char* what;
    std::function<void(const JobDir&)> damage;
    std::vector<std::string> want;
  };
  const auto cut = [](const fs::path& p, std::size_t size) { fs::resize_file(p, size); };
  const auto put_double = [](const fs::path& p, std::size_t at, double v) {
    std::string bytes = read_bytes(p);
    bytes.replace(at, 8, double_to_bytes(v));
    write_bytes(p, bytes);
  };
  const Case cases[] = {
      {"FRD cut inside its third record",
       [&](const JobDir& d) { cut(d.path("SITE.FRD"), 200); },
       {"whole-records 0: " + std::string("SITE.FRD ends in a part-record of 40 bytes"),
        "frd-stations 0: the FRD file describes 2 of the 3 stations of the CTL file; the "
        "reduction leaves out T1",
        "orientation 3: not computed: the FRD file holds no record for the station"}},
      {"FRD cut after its second record",
       [&](const JobDir& d) { cut(d.path("SITE.FRD"), 160); },
       {"frd-stations 0: the FRD file describes 2 of the 3 stations of the CTL file; the "
        "reduction leaves out T1",
        "orientation 3: not computed: the FRD file holds no record for the station"}},
      {"zero slope distance at point 5, zenith angle 400 at point 7",
       [&](const JobDir& d) {
         put_double(d.path("SITE.DAT"), 4 * 40 + 16, 0);
         put_double(d.path("SITE.DAT"), 6 * 40 + 8, 400);
       },
       {"slope-distances 1: Pt.No 5: slope distance 0",
        "zenith-angles 1: Pt.No 7: zenith angle  400"}},
      {"DAT cut inside the last station",
       [&](const JobDir& d) { cut(d.path("SITE.DAT"), 40 * 40); },
       {"observations 3: DAT records 33 to 45 wanted, the DAT file holds 40"}},
  };
  for (const Case& c : cases) {
    JobDir d;
    d.copy_sample();
    c.damage(d);
    std::vector<std::string> want;
    for (const std::string& w : c.want) {
      // File names are shown as given: the job's folder first.
      const auto at = w.find("SITE.");
      want.push_back(at == std::string::npos || w.find("whole-records") != 0
                         ? w
                         : w.substr(0, at) + d.path(w.substr(at)).string());
    }
    const CheckReport r = run_check(options_for(d));
    std::vector<std::string> got = failures(r);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.what;
  }
}

// The sample job in a file system in memory, as /c/SITE.*.
class MemoryJob {
 public:
  MemoryJob() {
    for (const char* ext : {".DAT", ".CTL", ".FRD", ".NEH"})
      files.put(path(ext), read_bytes(sample_dir() / "expected" / ("SITE" + std::string(ext))));
  }
  static std::string path(const std::string& ext) { return "/c/SITE" + ext; }
  CheckOptions options() {
    CheckOptions o;
    o.job = "/c/SITE";
    o.files = &layer;
    return o;
  }
  // Sets a field of CTL record k, and of FRD record k with `frd`.
  void set_ctl(int k, ControlRecord::Field field, const std::string& text, bool frd = false) {
    std::string ctl = files.bytes(path(".CTL"));
    ControlRecord c =
        decode<ControlRecord>(ctl.substr((k - 1) * kCtlRecordLength, kCtlRecordLength));
    c.set(field, text);
    ctl.replace((k - 1) * kCtlRecordLength, kCtlRecordLength, encode(c));
    files.put(path(".CTL"), ctl);
    if (!frd) return;
    std::string bytes = files.bytes(path(".FRD"));
    FrdRecord f = decode<FrdRecord>(bytes.substr((k - 1) * kFrdRecordLength, kFrdRecordLength));
    if (field == ControlRecord::point_count) f.point_count = text;
    if (field == ControlRecord::first_dat_record) f.first_dat_record = text;
    if (field == ControlRecord::station_name) f.station_name = text;
    bytes.replace((k - 1) * kFrdRecordLength, kFrdRecordLength, encode(f));
    files.put(path(".FRD"), bytes);
  }
  testing::MemoryFileSystem files;
  FileLayer layer{files};
};

// The sample's stations: CP1 on DAT records 1 to 16, CP3 on 17 to 32, T1 on
// 33 to 45. Every DAT record belongs to one station, every station has a
// usable range, and a job has stations and observations.
TEST(Check, JobStructureFaultsNameTheStations) {
  struct Case {
    const char* what;
    std::function<void(MemoryJob&)> damage;
    std::vector<std::string> want;
  };
  const std::string frd_2 =
      "frd-stations 0: FRD record 2 (CP3) does not describe CTL station 2 (CP3)";
  // A station whose FRD record gives no usable records is not reduced.
  const auto not_reduced = [](const char* station) {
    std::vector<std::string> entries;
    for (const char* check : {"open-lines ", "points-stored ", "heights "})
      entries.push_back(check + std::string(station) +
                        ": not computed: the FRD record's first DAT record and point count are "
                        "no record numbers");
    return entries;
  };
  const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"no stations",
       [](MemoryJob& j) {
         for (const char* ext : {".DAT", ".CTL", ".FRD"}) j.files.put(MemoryJob::path(ext), "");
       },
       {"job-observed 0: /c/SITE.CTL holds no station: the job is empty"}},
      {"no observations",
       [](MemoryJob& j) {
         for (int k = 1; k <= 3; ++k) j.set_ctl(k, ControlRecord::point_count, "0", true);
         j.files.put(MemoryJob::path(".DAT"), "");
       },
       {"observations 1: no observations", "observations 2: no observations",
        "observations 3: no observations",
        "job-observed 0: no station of the job has an observation in /c/SITE.DAT"}},
      {"station 2 starts inside station 1",
       [](MemoryJob& j) { j.set_ctl(2, ControlRecord::first_dat_record, "12"); },
       {"dat-records 0: station 1 (CP1) and station 2 (CP3) share DAT records 12 to 16 DAT "
        "records 28 to 32 between station 2 (CP3) and station 3 (T1) belong to no station",
        frd_2}},
      {"records after the last station",
       [](MemoryJob& j) {
         j.files.put(MemoryJob::path(".DAT"), j.files.bytes(MemoryJob::path(".DAT")) +
                                                  std::string(2 * kDatRecordLength, '\0'));
       },
       {"dat-records 0: DAT records 46 to 47 after station 3 (T1) belong to no station"}},
      {"a negative point count",
       [](MemoryJob& j) { j.set_ctl(2, ControlRecord::point_count, "-5"); },
       {"observations 2: point count -5 in the CTL record is no number of observations",
        "dat-records 0: DAT records 17 to 32 between station 1 (CP1) and station 3 (T1) belong "
        "to no station",
        frd_2}},
      {"a huge point count",
       [](MemoryJob& j) { j.set_ctl(3, ControlRecord::point_count, "1E+300", true); },
       with({"observations 3: point count 1E+300 in the CTL record is no number of observations",
             "dat-records 0: DAT records 33 to 45 after station 2 (CP3) belong to no station"},
            not_reduced("3"))},
      {"a first record below 1",
       [](MemoryJob& j) { j.set_ctl(2, ControlRecord::first_dat_record, "-3", true); },
       with({"observations 2: first DAT record -3 in the CTL record is no record number",
             "dat-records 0: DAT records 17 to 32 between station 1 (CP1) and station 3 (T1) "
             "belong to no station"},
            not_reduced("2"))},
  };
  for (const Case& c : cases) {
    MemoryJob j;
    c.damage(j);
    CheckOptions o = j.options();
    o.neh = MemoryJob::path(".NEH");
    const CheckReport r = run_check(o);
    EXPECT_FALSE(r.passed) << c.what;
    // The NEH file no longer matches a damaged job; the job's own checks
    // are what this case is about.
    std::vector<std::string> got;
    for (const std::string& f : failures(r))
      if (f.rfind("neh-records", 0) != 0) got.push_back(f);
    std::vector<std::string> want = c.want;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.what;
  }
}

// Faults of the files themselves, through the file layer: words, exit 3.
TEST(Check, FileFaultsAreErrorsInWords) {
  struct Case {
    const char* what;
    std::function<void(MemoryJob&)> fault;
    std::string message;
  };
  const Case cases[] = {
      {"a FIFO as the DAT file",
       [](MemoryJob& j) { j.files.make_special(MemoryJob::path(".DAT")); },
       "/c/SITE.DAT is a device or a pipe, not a file"},
      {"a folder as the CTL file",
       [](MemoryJob& j) {
         j.files.erase(MemoryJob::path(".CTL"));
         j.files.make_directory(MemoryJob::path(".CTL"));
       },
       "/c/SITE.CTL is a folder, not a file"},
      {"no FRD file", [](MemoryJob& j) { j.files.erase(MemoryJob::path(".FRD")); },
       "/c/SITE.FRD: no such file in this folder"},
      {"the disk fails reading the DAT file",
       [](MemoryJob& j) {
         j.files.fail(MemoryJob::path(".DAT"), testing::MemoryFileSystem::Call::read, EIO);
       },
       "cannot read the files of job /c/SITE: input/output error"},
  };
  for (const Case& c : cases) {
    MemoryJob j;
    c.fault(j);
    try {
      run_check(j.options());
      ADD_FAILURE() << c.what << ": no error";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
}

// A job the raw reader is writing is read once the reader is done with it,
// never half.
TEST(Check, JobUnderAWritersLockIsWaitedFor) {
  MemoryJob j;
  j.files.hold_lock(MemoryJob::path(".CTL"), 4242);
  j.files.before(MemoryJob::path(".CTL"), testing::MemoryFileSystem::Call::lock, 3,
                 [&] { j.files.release_lock(MemoryJob::path(".CTL")); });
  std::vector<std::string> told;
  j.layer.tell = [&](const std::string& line) { told.push_back(line); };
  EXPECT_TRUE(run_check(j.options()).passed);
  const std::vector<std::string> want = {"/c/SITE.CTL is in use by process 4242: waiting for it"};
  EXPECT_EQ(told, want);
}

// `survey check site` finds SITE.DAT, SITE.CTL and SITE.FRD, as export and
// plot find a job's files.
TEST(Check, JobFoundWhateverTheCase) {
  JobDir d;
  d.copy_sample();
  std::ostringstream out, err;
  EXPECT_EQ(survey_check({d.path("site").string()}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("\nResult: every check passes\n"), std::string::npos) << out.str();
}

// The JSON report is JSON whatever the texts: a station name in code page
// 437 becomes UTF-8, a host path of bytes that are no UTF-8 is still read.
TEST(Check, JsonOfCodePageNamesAndOddPathsIsValid) {
  MemoryJob j;
  const std::string folder = "/c/caf\xE9";
  for (const char* ext : {".DAT", ".CTL", ".FRD"}) {
    j.files.put(folder + "/SITE" + ext, j.files.bytes(MemoryJob::path(ext)));
    j.files.erase(MemoryJob::path(ext));
  }
  const std::string ctl = folder + "/SITE.CTL";
  std::string bytes = j.files.bytes(ctl);
  bytes.replace(0, 5, "H\x81GEL");  // over "CP1  "
  j.files.put(ctl, bytes);
  CheckOptions o = j.options();
  o.job = folder + "/SITE";
  std::ostringstream out;
  const auto sink = json_report(out);
  EXPECT_FALSE(run_check(o, *sink));  // the FRD record no longer names the station
  TempDir dir;
  write_bytes(dir.path() / "report.json", out.str());
  write_bytes(dir.path() / "read.py",
              "import json,sys\n"
              "r=json.load(open(sys.argv[1],encoding='utf-8'))\n"
              "assert r['job']=='/c/caf\\ufffd/SITE', r['job']\n"
              "names={c['name'] for c in r['checks'] if c['station']==1}\n"
              "assert names=={'H\\u00fcGEL'}, names\n"
              "f=[c for c in r['checks'] if c['check']=='frd-stations'][0]\n"
              "assert f['status']=='fail' and 'H\\u00fcGEL' in f['findings'][0], f\n"
              "assert f['remedy'].startswith('orient the job again'), f\n"
              "assert r['result']=='fail'\n");
  const std::string command =
      "python3 " + (dir.path() / "read.py").string() + " " + (dir.path() / "report.json").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << out.str();
}

TEST(Check, StationWithoutObservations) {
  JobDir d;
  // A set-up that only sighted its ROs, between two stations.
  const std::string raw =
      replaced(sample_raw(), "2=CP3 ", "2=CP2 3=1.5 5=CP1 4=10 21=0.0000 \r\n2=CP3 ");
  d.read_raw(raw, "KNOWN", "");
  const CheckReport r = run_check(options_for(d));
  const std::vector<std::string> want = {"observations 2: no observations"};
  EXPECT_EQ(failures(r), want);
  // Its one RO sighting leaves the orientation nothing to compare: not
  // checked, which is no pass, nor a failure of the job.
  const CheckEntry* one_ro = find_entry(r, "orientation", 2);
  EXPECT_EQ(one_ro->name, "CP2");
  EXPECT_EQ(one_ro->status, CheckStatus::not_checked);
  EXPECT_EQ(value(*one_ro, "ros_sighted"), 1);
  EXPECT_EQ(value(*find_entry(r, "orientation", 1), "ros_sighted"), 2);
  const std::string text = report_text(r);
  EXPECT_NE(text.find("STN   2  CP2        CP1 "), std::string::npos) << text;
  EXPECT_NE(text.find("  not checked (one RO)\n"), std::string::npos) << text;
  // The raw reader gives CP3, set up after a station that sighted one RO
  // and observed nothing, its second RO in both slots: one RO as well.
  EXPECT_EQ(find_entry(r, "orientation", 3)->status, CheckStatus::not_checked);
  EXPECT_NE(text.find("\npass  orientation on the ROs; 2 stations not checked (one RO)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nResult: FAIL (observations)\n"), std::string::npos) << text;
}

// A job of one station whose lines and heights the NEH file cannot take:
// N 1000, E 1000, the instrument axis at 9998.5, bearing correction 0.
// Points: a line of code 21 started and continued but not closed; one
// point 1200 m south (northing below 0); one 5 m above the axis.
struct NehJob {
  JobDir d;
  NehJob() {
    const Observation obs[] = {
        {0, 90, 10, 0, 21}, {90, 90, 10, 0, 22}, {180, 90, 1200, 0, 1}, {270, 85, 60, 0, 2}};
    RandomFile dat = RandomFile::open_path(d.path("SITE.DAT"), kDatRecordLength);
    double record = 1;
    for (const Observation& o : obs) write_record(dat, record++, o);
    ControlRecord c;
    c.set(ControlRecord::station_name, "S1 ");
    c.set(ControlRecord::instrument_height, " 1.5");
    c.set(ControlRecord::first_dat_record, " 1");
    c.set(ControlRecord::point_count, " 4");
    RandomFile ctl = RandomFile::open_path(d.path("SITE.CTL"), kCtlRecordLength);
    write_record(ctl, 1, c);
    RandomFile frd = RandomFile::open_path(d.path("SITE.FRD"), kFrdRecordLength);
    write_record(frd, 1,
                 FrdRecord{"S1 ", " 1000", " 1000", " 9997", " 0.00000", " 1", " 4", " 9998.5"});
  }
};

TEST(Check, NehFileLinesPointsAndHeights) {
  NehJob j;
  j.d.reduce();
  CheckOptions o = options_for(j.d, nullptr);
  o.neh = j.d.path("SITE.NEH");
  const CheckReport r = run_check(o);
  const std::vector<std::string> want = {
      "open-lines 1: the line of code 21 from NEH record 1 is never closed",
      "points-stored 1: Pt.No 3 reduces to N -200.000, E 1000.000: not stored",
      "heights 1: Pt.No 4 (NEH record 3): height 10003.729"};
  EXPECT_EQ(failures(r), want);
  // The reduction's own NEH file holds exactly the three stored points.
  EXPECT_EQ(find_entry(r, "neh-records")->status, CheckStatus::pass);

  // From record 2 on, the file does not hold the job's points.
  o.first = 2;
  const CheckReport from_two = run_check(o);
  const CheckEntry* shifted = find_entry(from_two, "neh-records");
  ASSERT_NE(shifted, nullptr);
  EXPECT_EQ(shifted->status, CheckStatus::fail);
  EXPECT_EQ(shifted->findings.at(0), "NEH record 2 is not Pt.No 1 of station 1 (S1)");
}

TEST(Check, CommandLine) {
  JobDir d;
  d.copy_sample();
  const std::string job = d.job().string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // begins the first line on standard error
  };
  const Case cases[] = {
      {{}, 2, "survey check: no job named"},
      {{job, "--bogus"}, 2, "survey check: unknown option --bogus"},
      {{job, "--format", "xml"}, 2, "survey check: unknown format \"xml\" (text or json)"},
      {{job, "--first", "2"}, 2, "survey check: --first goes with --neh"},
      {{job, "--neh", job + ".NEH", "--first", "0"}, 2, "survey check: --first wants a record"},
      {{job, "--ro-tolerance", "-1"}, 2, "survey check: --ro-tolerance wants seconds above 0"},
      {{job, "--stn"}, 2, "survey check: option --stn needs a value"},
      {{job, job}, 2, "survey check: unexpected operand"},
      {{d.path("NONE").string()},
       3,
       "survey check: " + d.path("NONE.DAT").string() + ": no such file"},
      {{job, "--stn", d.path("NONE.STN").string()},
       3,
       "survey check: " + d.path("NONE.STN").string() + ": no such file"},
      {{job + ".FRD", "--format=json"}, 0, ""},
      {{job}, 0, ""},
      {{"--help"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(survey_check(c.args, out, err), c.status) << err.str();
    EXPECT_EQ(err.str().rfind(c.message, 0), 0u) << err.str();
  }
  // Without an STN file the report says what it did not check.
  std::ostringstream out, err;
  survey_check({job}, out, err);
  EXPECT_NE(out.str().find("not run: orientation, station-in-stn, ros-in-stn: no STN file (--stn)"),
            std::string::npos)
      << out.str();
}

// The JSON form read back by an independent parser: one entry per check and
// station, the figures of the failing orientation.
TEST(Check, JsonReport) {
  JobDir d;
  d.read_raw(replaced(sample_raw(), "21=73.36092 ", "21=73.41092 "), "KNOWN", "");
  std::ostringstream out, err;
  ASSERT_EQ(
      survey_check({d.job().string(), "--stn", d.path("KNOWN.STN").string(), "--format", "json"},
                   out, err),
      1);
  write_bytes(d.path("report.json"), out.str());
  const std::string script =
      "import json,sys\n"
      "r=json.load(open(sys.argv[1]))\n"
      "assert r['result']=='fail', r['result']\n"
      "keys=[(c['check'],c['station']) for c in r['checks']]\n"
      "assert len(keys)==len(set(keys)), 'one entry per check and station'\n"
      "o=[c for c in r['checks'] if c['check']=='orientation']\n"
      "assert [c['name'] for c in o]==['CP1','CP3','T1'], o\n"
      "assert [c['status'] for c in o]==['fail','pass','pass'], o\n"
      "assert abs(o[0]['ro_difference_seconds']-300.1)<0.2, o[0]\n"
      "assert o[0]['ro']=='CP3' and o[0]['tolerance_seconds']>10, o[0]\n"
      "assert [c['check'] for c in r['checks'] if c['status']!='pass']==['orientation']\n";
  write_bytes(d.path("read.py"), script);
  const std::string command =
      "python3 " + d.path("read.py").string() + " " + d.path("report.json").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << out.str();
}

}  // namespace
}  // namespace survey::companion
