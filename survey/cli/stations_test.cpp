#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "survey/cli/arguments.h"
#include "survey/stations/field_fixture.h"
#include "survey/stn/csv.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tool.h"

namespace survey::cli {
namespace {

namespace fs = std::filesystem;
using companion::fixture::Field;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome run(const Words& args) {
  std::ostringstream out, err;
  const int status = run_survey(args, out, err);
  return {status, out.str(), err.str()};
}

// Two known stations sight a new one, N, with distances; N sights them
// back and the known RO of each.
// `shift` moves the whole job on the grid.
Field small_job(double error_seconds = 0, double shift_n = 0, double shift_e = 0,
                const std::string& n = "N") {
  Field f;
  f.truth["A"] = {1000 + shift_n, 1000 + shift_e, 10};
  f.truth["B"] = {1000 + shift_n, 1300 + shift_e, 12};
  f.truth["C"] = {1250 + shift_n, 1150 + shift_e, 11};
  f.truth[n] = {1100.1234 + shift_n, 1150.4321 + shift_e, 10.9876};
  f.set_up("A", 1.5, 30);
  f.sight("C", true, false);
  f.sight(n, false);
  f.set_up("B", 1.5, 200);
  f.sight("C", true, false);
  f.sight(n, false);
  f.set_up(n, 1.55, 123);
  f.sight("A", true, true);
  f.sight("B", true, true);
  f.sight("C", false, true, error_seconds);
  return f;
}

class StationsCommand : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  void write(const Field& f) const { f.write(path("JOB.RAW"), path("KNOWN.STN"), {"A", "B", "C"}); }
  Words words(Words extra) const {
    Words w = {"stations", path("JOB.RAW"), "--known", path("KNOWN.STN"), "--out", path("ALL.STN")};
    w.insert(w.end(), extra.begin(), extra.end());
    return w;
  }
  survey::testing::TempDir dir_;
};

// The new station written after the known points, to the millimetre, as
// `survey stn build` writes a CSV line; the report on the standard output.
TEST_F(StationsCommand, WritesKnownPointsAndTheAdjustedStation) {
  write(small_job());
  const Outcome o = run(words({}));
  EXPECT_EQ(o.status, 0) << o.err << o.out;
  EXPECT_EQ(o.err,
            "survey stations: stations computed: 1; 4 points written to " + path("ALL.STN") + "\n");
  EXPECT_NE(o.out.find("  N         polar from A; trigonometric height from A\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("Result: the test passes and no residual is flagged\n"), std::string::npos);
  const std::vector<StationCoordinates> all =
      stn_records(survey::testing::read_bytes(path("ALL.STN")));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(stn_record_bytes(all[3]), stn_record_bytes({"N", 1100.123, 1150.432, 10.988}));

  // A second pass on ALL.STN holding only A and B: C and N adjusted, C
  // where it was.
  const Outcome second = run({"stations", path("JOB.RAW"), "--known", path("ALL.STN"), "--out",
                              path("ALL2.STN"), "--fixed", "A,b", "--format", "json"});
  EXPECT_EQ(second.status, 0) << second.err << second.out;
  EXPECT_NE(second.out.find(
                "\"name\": \"C\", \"method\": \"known, not held fixed\", \"northing\": 1249.99"),
            std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("\"result\": \"pass\"\n}\n"), std::string::npos);
}

// A station's name is written to ALL.STN as the raw file holds it (a code
// page 437 letter as the data loggers write it, a comma, a quote), as the
// raw reader will compare it; the reports show it in UTF-8.
TEST_F(StationsCommand, WritesTheStationNameAsTheRawFileHoldsIt) {
  const struct {
    std::string name, shown, in_json;
  } cases[] = {
      {"N\x8e", "N\xc3\x84", "N\xc3\x84"}, {"N,1", "N,1", "N,1"}, {"N\"Q", "N\"Q", "N\\\"Q"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(small_job(0, 0, 0, c.name));
    const Outcome o = run(words({}));
    EXPECT_EQ(o.status, 0) << o.err << o.out;
    const std::vector<StationCoordinates> all =
        stn_records(survey::testing::read_bytes(path("ALL.STN")));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(stn_record_bytes(all[3]), stn_record_bytes({c.name, 1100.123, 1150.432, 10.988}));
    const std::string padding(8 - c.name.size(), ' ');
    EXPECT_NE(o.out.find("\n  " + c.shown + padding + "    1100.1234    1150.4321"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\n  A         " + c.shown + padding + "  direction"), std::string::npos)
        << o.out;
    const Outcome json = run(words({"--format", "json"}));
    EXPECT_NE(json.out.find("{\"name\": \"" + c.in_json + "\", "), std::string::npos) << json.out;
  }
}

TEST_F(StationsCommand, BlunderExitsOneAndNamesTheObservation) {
  write(small_job(20));
  const Outcome o = run(words({"--report", path("JOB.REP")}));
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.out, "");
  const std::string report = survey::testing::read_bytes(path("JOB.REP"));
  EXPECT_NE(report.find(", direction N to C (JOB.RAW line 7): a likely blunder\n"),
            std::string::npos)
      << report;
}

// Wrong calls exit 2, unreadable files 3, each with one line saying why;
// nothing is written.
TEST_F(StationsCommand, FailuresAreMessagesAndExitStatuses) {
  write(small_job());
  struct Case {
    Words args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"stations", path("JOB.RAW"), "--out", path("ALL.STN")}, 2, "--known KNOWN.STN is wanted"},
      {{"stations", path("JOB.RAW"), "--known", path("KNOWN.STN")}, 2, "--out ALL.STN is wanted"},
      {words({"--sigma-distance", "3"}), 2, "--sigma-distance wants MM,PPM"},
      {words({"--format", "xml"}), 2, "unknown format \"xml\""},
      {words({"--fixed", "ZZ"}), 2, "--fixed ZZ: no such point in"},
      {{"stations", path("JOB.RAW"), dir_.path().string() + "/./JOB.RAW", "--known",
        path("KNOWN.STN"), "--out", path("ALL.STN")},
       2,
       "/./JOB.RAW is " + path("JOB.RAW") + " again: name each raw file once"},
      {words({"--refraction", "0.2"}), 2, "--refraction goes with --crs"},
      {words({"--crs", "EPSG:4326"}), 2,
       "EPSG:4326 is not a projected coordinate reference system"},
      {{"stations", path("NONE.RAW"), "--known", path("KNOWN.STN"), "--out", path("ALL.STN")},
       3,
       path("NONE.RAW") + ": no such file"},
      {{"stations", path("JOB.RAW"), "--known", path("JOB.RAW"), "--out", path("JOB.RAW")},
       3,
       "cannot write " + path("JOB.RAW") + ": it is"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status) << c.message << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(path("ALL.STN"))) << c.message;
  }
}

// On a grid the distances shrink by the projection's point scale factor
// and the height reduction; on the British National Grid's central
// meridian the point scale factor is the projection's own, 0.9996012717.
// The raw and STN files through the file layer: a FIFO is refused at once
// in the suite's words, nothing written.
TEST(StationsFiles, AFifoAsAnInputIsRefused) {
  for (const char* fifo : {"/c/JOB.RAW", "/c/KNOWN.STN"}) {
    survey::testing::MemoryFileSystem files;
    files.put("/c/JOB.RAW", "2=A 3=1.5 \r\n");
    files.put("/c/KNOWN.STN", std::string("A       ") + std::string(24, '\1'));
    files.remove(fifo);
    files.make_special(fifo);
    std::ostringstream out, err;
    EXPECT_EQ(run_survey({"stations", "JOB.RAW", "--known", "KNOWN.STN", "--out", "ALL.STN"}, out,
                         err, files),
              3);
    const std::string name = std::string(fifo).substr(3);
    EXPECT_EQ(err.str(),
              "survey stations: " + name + " is a device or a pipe, not a file (" + fifo + ")\n");
    EXPECT_FALSE(files.exists("/c/ALL.STN"));
  }
}

TEST_F(StationsCommand, GridFactorsAreReported) {
  write(small_job(0, 299000, 399000));
  const Outcome o = run(words({"--crs", "EPSG:27700"}));
  EXPECT_NE(
      o.out.find("Grid: EPSG:27700; point scale factor 0.99960127 at the site, height reduction "
                 "0.99999827 (ellipsoidal height 11.0), combined factor 0.99959955\n"),
      std::string::npos)
      << o.out << o.err;
  EXPECT_NE(o.out.find("Heights: corrected for curvature and refraction (k = 0.13)\n"),
            std::string::npos);
  // Observed as plane distances, the grid reduction shrinks them by 400
  // ppm: the test fails on it.
  EXPECT_EQ(o.status, 1) << o.out;
}

// The README shows the report of the sample job: the text is this report.
TEST_F(StationsCommand, ReadmeShowsTheSampleReport) {
  const fs::path source = survey::testing::source_dir();
  const std::string shown = survey::testing::readme_example(
      "survey stations SITE.RAW --known CONTROL.STN --out ALL.STN", "\n\nWhat each figure means");
  survey::testing::write_bytes(path("SITE.RAW"),
                               survey::testing::read_bytes(source / "sample/expected/SITE.RAW"));
  std::string stn;
  for (const StationCoordinates& p :
       companion::parse_station_csv(survey::testing::read_bytes(source / "sample/CONTROL.csv")))
    stn += stn_record_bytes(p);
  survey::testing::write_bytes(path("CONTROL.STN"), stn);
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_.path());
  const Outcome o = run({"stations", "SITE.RAW", "--known", "CONTROL.STN", "--out", "ALL.STN"});
  fs::current_path(cwd);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(shown, o.out);

  // A second pass holding CP1, CP2 and T1: CP4, sighted by directions
  // alone, keeps its known height, which nothing adjusts: no standard
  // deviation of it is shown, rather than one of 0.
  fs::current_path(dir_.path());
  const Outcome second = run({"stations", "SITE.RAW", "--known", "ALL.STN", "--out", "ALL2.STN",
                              "--fixed", "CP1,CP2,T1", "--format", "json"});
  fs::current_path(cwd);
  EXPECT_EQ(second.status, 0) << second.err;
  const std::size_t cp4 = second.out.find("{\"name\": \"CP4\"");
  ASSERT_NE(cp4, std::string::npos) << second.out;
  const std::string entry = second.out.substr(cp4, second.out.find('}', cp4) - cp4);
  EXPECT_NE(entry.find("\"height\": 52.1,"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\"sigma_height\": null,"), std::string::npos) << entry;
}

}  // namespace
}  // namespace survey::cli
