// survey check: the checks an office makes on a job before its coordinates
// are handed on, as a report a person reads or a script stops on.
//
// The job is the base name B of B.CTL, B.FRD and B.DAT as the raw reader
// wrote them, found by the companion's one job lookup (survey/io/job.h);
// the STN file of known points and the NEH file the reduction appended to
// are optional. Every file is read through the file layer (a file another
// program writes under its lock is waited for, and held under a shared
// lock while the check reads it) with the suite's own record codecs, and
// the orientation is the raw reader's
// own: its STN lookup and its RO difference (rawread/stations.h), with the
// station where the FRD file puts it (what the reduction will use, typed
// coordinates included) and the ROs where the STN file puts them.
//
// The checks are the rows of kChecks: each has its id, its key in the JSON
// report, the title the text report shows, the files it needs and one line
// of what to do when it fails. Each gives one entry a station, or one for
// the whole job. Without an STN file or an NEH file the checks that need it
// are not run and the report says so.
//
// The report streams: the checks hand their entries to a CheckSink as they
// make them, station by station, and keep only a few figures a station
// (where its DAT records lie and a hash of them), so the memory does not
// grow with the DAT file. CheckReport is the sink that keeps every entry
// (for tests and small jobs); text_report and json_report write to a stream
// as the entries come.
//
// Failure: a file that cannot be read is companion::FileError in the suite's
// words for the fault (exit 3 of the program); damaged content is a failing
// check, never an error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "survey/io/files.h"

namespace survey::companion {

struct CheckOptions {
  std::filesystem::path job;  // base name; a trailing .CTL, .FRD or .DAT is taken off
  std::optional<std::filesystem::path> stn;
  std::optional<std::filesystem::path> neh;
  double first = 1;                    // the job's first NEH record
  std::optional<double> ro_tolerance;  // seconds; else the rule below
  FileLayer* files = nullptr;          // the host's when none is given
};

// The default tolerance of the RO difference in seconds for an RO at d
// metres: a 10-second instrument and 5 mm of centring,
// sqrt(10^2 + (206265 x 0.005 / d)^2).
double default_ro_tolerance(double distance);
extern const char* const kToleranceRule;

enum class CheckId {
  orientation,
  station_in_stn,
  ros_in_stn,
  station_coordinates,
  observations,
  slope_distances,
  zenith_angles,
  job_observed,
  dat_records,
  raw_read_once,
  whole_records,
  frd_stations,
  open_lines,
  points_stored,
  heights,
  neh_records,
};

// What a check reads besides the job's DAT, CTL and FRD files.
enum class CheckNeeds { job, stn, neh };

struct CheckKind {
  CheckId id;
  const char* key;    // in the JSON report and the result line
  const char* title;  // what the check asks, in the text report
  CheckNeeds needs;
  const char* remedy;  // what to do when it fails, one line
};
extern const CheckKind kChecks[16];
const CheckKind& check_kind(CheckId id);

// not_checked: the station gives the check nothing to compare (one RO);
// not_computed: what the check needs is missing or broken, so it cannot
// pass.
enum class CheckStatus { pass, fail, not_computed, not_checked };

struct CheckValue {
  std::string key;
  std::variant<double, std::string> value;
};

struct CheckEntry {
  CheckId check = CheckId::orientation;
  int station = 0;   // CTL record number; 0 for a check of the whole job
  std::string name;  // the station's name in UTF-8, trailing blanks removed
  CheckStatus status = CheckStatus::pass;
  std::vector<std::string> findings;  // what failed, one finding a line, UTF-8
  std::vector<CheckValue> values;     // figures (orientation)
};

// What the report states before the entries.
struct CheckHeader {
  std::string job;
  std::string stn;  // empty without an STN file
  std::string neh;
  std::string tolerance;  // the rule, or the fixed value
  long long stations = 0;
  std::vector<std::string> not_run;  // checks left out, and why
};

class CheckSink {
 public:
  virtual ~CheckSink() = default;
  virtual void begin(const CheckHeader& header) = 0;
  virtual void entry(const CheckEntry& entry) = 0;
  // After the last entry: whether every check passed.
  virtual void end(bool passed) = 0;
};

// Runs every check; returns true when all pass (a station not checked, with
// one RO, does not fail the job).
bool run_check(const CheckOptions& options, CheckSink& sink);

// Every entry kept.
struct CheckReport : CheckSink {
  CheckHeader header;
  std::vector<CheckEntry> entries;
  bool passed = false;
  void begin(const CheckHeader& h) override { header = h; }
  void entry(const CheckEntry& e) override { entries.push_back(e); }
  void end(bool all_passed) override { passed = all_passed; }
};
CheckReport run_check(const CheckOptions& options);

// The reports written to `out` as the entries come; each finished line is
// written at once. The text report shows the first kShownFindings findings
// of a check and counts the rest.
constexpr int kShownFindings = 20;
std::unique_ptr<CheckSink> text_report(std::ostream& out);
std::unique_ptr<CheckSink> json_report(std::ostream& out);

// A kept report as text (as text_report writes it).
std::string report_text(const CheckReport& report);

}  // namespace survey::companion
