// survey check: the checks an office makes on a job before its coordinates
// are handed on, as a report a person reads or a script stops on.
//
// The job is the base name B of B.CTL, B.FRD and B.DAT as the raw reader
// wrote them; the STN file of known points and the NEH file the reduction
// appended to are optional. Everything is read with the suite's own record
// codecs, and the orientation is the raw reader's own: its STN lookup and
// its RO difference (rawread/stations.h), with the station where the FRD
// file puts it (what the reduction will use, typed coordinates included)
// and the ROs where the STN file puts them.
//
// Checks (each one entry per station, or one for the job):
// - orientation: the RO difference in seconds and the offset it makes at
//   the second RO's distance, against a tolerance; not computed (and so not
//   passed) where the STN file lacks an RO, whose typed coordinates the job
//   files do not keep;
// - station-in-stn, ros-in-stn: names the STN file does not hold;
// - station-coordinates: a station typed with northing or easting 0;
// - observations, slope-distances, zenith-angles: stations without
//   observations or whose records the DAT file lacks, zero slope
//   distances, zenith angles outside 0 to 360 degrees;
// - raw-read-once: a run of stations (CTL records and their DAT records)
//   equal to an earlier run, a raw file read into the job twice;
// - whole-records, frd-stations: files that end in a part-record, an FRD
//   file that does not describe every CTL station;
// - with an NEH file: neh-records (the NEH file from record --first holds
//   the job's points as the reduction stores them), open-lines,
//   points-stored (points off the positive grid, which the reduction does
//   not store) and heights (10000 or more, which the NEH record cannot
//   hold), from the job reduced as the reduction reduces it.
// Without an STN file the orientation and the two STN checks are not run
// and the report says so.
//
// Failure: a file that cannot be read is companion::FileError (exit 3 of the
// program); damaged content is a failing check, never an error.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace survey::companion {

struct CheckOptions {
  std::filesystem::path job;  // base name; a trailing .CTL, .FRD or .DAT is taken off
  std::optional<std::filesystem::path> stn;
  std::optional<std::filesystem::path> neh;
  double first = 1;                    // the job's first NEH record
  std::optional<double> ro_tolerance;  // seconds; else the rule below
};

// The default tolerance of the RO difference in seconds for an RO at d
// metres: a 10-second instrument and 5 mm of centring,
// sqrt(10^2 + (206265 x 0.005 / d)^2).
double default_ro_tolerance(double distance);
extern const char* const kToleranceRule;

enum class CheckStatus { pass, fail, not_computed };

struct CheckValue {
  std::string key;
  std::variant<double, std::string> value;
};

struct CheckEntry {
  std::string check;  // the check's name, as in the list above
  int station = 0;    // CTL record number; 0 for a check of the whole job
  std::string name;   // the station's name, trailing blanks removed
  CheckStatus status = CheckStatus::pass;
  std::vector<std::string> findings;  // what failed, one finding a line
  std::vector<CheckValue> values;     // figures (orientation)
};

struct CheckReport {
  std::string job;
  std::string stn;  // empty without an STN file
  std::string neh;
  std::string tolerance;  // the rule, or the fixed value
  int stations = 0;
  std::vector<CheckEntry> entries;
  std::vector<std::string> not_run;  // checks left out, and why
  bool passed() const;
};

CheckReport run_check(const CheckOptions& options);

std::string report_text(const CheckReport& report);
std::string report_json(const CheckReport& report);

}  // namespace survey::companion
