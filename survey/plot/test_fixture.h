// The sample job in a temporary directory for the plot's tests, and a way
// to run `survey plot` on it (through the program's dispatcher).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "survey/cli/arguments.h"
#include "survey/stn/csv.h"
#include "tests/support/test_tool.h"

namespace survey::testing {

struct PlotRun {
  int status = 0;
  std::string out;
  std::string err;
};

class SampleJob {
 public:
  SampleJob() {
    namespace fs = std::filesystem;
    const fs::path sample = source_dir() / "sample";
    for (const char* name : {"SITE.NEH", "SITE.FRD", "SITE.CTL"})
      fs::copy_file(sample / "expected" / name, dir() / name);
    for (const char* name : {"PCOD.TXT", "ACBK.TXT"}) fs::copy_file(sample / name, dir() / name);
    companion::write_stn_file(dir() / "CONTROL.STN",
                              companion::parse_station_csv(read_bytes(sample / "CONTROL.csv")));
  }
  const std::filesystem::path& dir() const { return temp_.path(); }
  std::string path(const std::string& name) const { return (dir() / name).string(); }

  PlotRun plot(const std::vector<std::string>& args) const {
    std::ostringstream out, err;
    PlotRun run;
    std::vector<std::string> words = {"plot"};
    words.insert(words.end(), args.begin(), args.end());
    run.status = cli::run_survey(words, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  // The sample job with its stations and their rays to the ROs, at 1:2000
  // on A4 (the README's picture).
  std::vector<std::string> job_args(const std::string& out) const {
    return {path("SITE"), out,      "--neh",  path("SITE.NEH"), "--stn",    path("CONTROL.STN"),
            "--scale",    "1:2000", "--date", "2026-12-24",     "--labels", "number,description"};
  }

 private:
  TempDir temp_;
};

}  // namespace survey::testing
