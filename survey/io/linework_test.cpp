#include "survey/io/linework.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "common/job_files.h"
#include "common/neh_point.h"
#include "common/random_file.h"
#include "reduce/reduction.h"
#include "survey/testdata/sample_listing.h"
#include "tests/support/job_fixtures.h"
#include "tests/support/test_tool.h"

namespace survey::companion {
namespace {

namespace fs = std::filesystem;

using sample_job::sample_dir;

TEST(Linework, SampleJobHasTheListingsPointsAndLines) {
  const sample_job::SampleListing listing = sample_job::sample_listing();
  const std::vector<sample_job::ListedLine>& listed = listing.lines;
  ASSERT_EQ(listing.points.size(), 45u);
  ASSERT_EQ(listed.size(), 7u);
  for (const bool with_job : {false, true}) {
    LineworkSource source;
    source.neh = sample_dir() / "expected" / "SITE.NEH";
    source.codes = sample_dir();
    if (with_job) source.job = sample_dir() / "expected" / "SITE.FRD";
    const Linework work = read_linework(source);
    ASSERT_EQ(work.points.size(), 45u);
    for (std::size_t i = 0; i < 45; ++i) {
      EXPECT_EQ(work.points[i].number, listing.points[i].number);
      EXPECT_EQ(work.points[i].special, listing.points[i].special) << "point " << i + 1;
    }
    EXPECT_EQ(work.stations.size(), with_job ? 3u : 0u);
    ASSERT_EQ(work.lines.size(), listed.size()) << "with job " << with_job;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const Polyline& line = work.lines[i];
      EXPECT_EQ(line.description, listed[i].description);
      EXPECT_TRUE(line.ended_by_mark);
      ASSERT_EQ(line.points.size(), listed[i].points.size()) << listed[i].description;
      for (std::size_t k = 0; k < line.points.size(); ++k) {
        const NehPoint& p = line.points[k];
        const sample_job::ListedPoint& want = listed[i].points[k];
        EXPECT_EQ(p.number, want.number);
        // The listing shows millimetres.
        EXPECT_NEAR(p.northing, want.northing, 0.0005) << "point " << p.number;
        EXPECT_NEAR(p.easting, want.easting, 0.0005) << "point " << p.number;
        EXPECT_NEAR(p.height, want.height, 0.0005) << "point " << p.number;
      }
    }
  }
}

// A job of two stations of three points each; the first leaves its line
// open (the reduction lists a START and no END), the second closes its own.
class OpenLine : public ::testing::Test {
 protected:
  OpenLine() {
    auto neh = [](double n, double e, double h, int code, bool marked) {
      return NehRecord{marked ? -n : n, e, h + 10000.0 * code};
    };
    testing::write_bytes(
        at("JOB.NEH"),
        testing::neh_bytes({neh(100, 200, 10, 21, true), neh(101, 201, 11, 21, false),
                            neh(102, 202, 12, 21, false), neh(103, 203, 13, 31, true),
                            neh(104, 204, 14, 31, false), neh(105, 205, 15, 31, true)}));
    FrdRecord station{"ST1", "100", "200", "10", "0", "1", "3", "11"};
    std::string frd = encode(station);
    station.station_name = "ST2";
    station.first_dat_record = "4";
    frd += encode(station);
    testing::write_bytes(at("JOB.FRD"), frd);
    testing::write_bytes(at("PCOD.TXT"), testing::code_table('P'));
    testing::write_bytes(at("ACBK.TXT"), testing::code_table('A'));
  }
  fs::path at(const std::string& name) const { return dir_.path() / name; }
  std::vector<std::vector<long long>> lines_of(const LineworkSource& source,
                                               std::vector<bool>* by_mark = nullptr) const {
    std::vector<std::vector<long long>> lines;
    for (const Polyline& l : read_linework(source).lines) {
      lines.emplace_back();
      for (const NehPoint& p : l.points) lines.back().push_back(p.number);
      if (by_mark) by_mark->push_back(l.ended_by_mark);
    }
    return lines;
  }
  testing::TempDir dir_;
};

TEST_F(OpenLine, TheJobEndsALineAtItsStationsLastPoint) {
  LineworkSource source;
  source.neh = at("JOB.NEH");
  std::vector<bool> by_mark;
  // Without the job the marks pair plainly: 1 to 4, then 6 starts a line
  // the file leaves open.
  EXPECT_EQ(lines_of(source, &by_mark), (std::vector<std::vector<long long>>{{1, 2, 3, 4}, {6}}));
  EXPECT_EQ(by_mark, (std::vector<bool>{true, false}));

  source.job = at("JOB.FRD");
  by_mark.clear();
  EXPECT_EQ(lines_of(source, &by_mark),
            (std::vector<std::vector<long long>>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(by_mark, (std::vector<bool>{false, true}));

  // The job's first point further on: the records before it pair plainly.
  source.job_first = 2;
  EXPECT_EQ(lines_of(source), (std::vector<std::vector<long long>>{{1}, {4}, {6}}));
}

TEST_F(OpenLine, PointsRangeKeepsTheLinesWithinIt) {
  LineworkSource source;
  source.neh = at("JOB.NEH");
  source.job = at("JOB.FRD");
  source.from = 2;
  source.to = 5;
  const Linework work = read_linework(source);
  EXPECT_EQ(work.points.size(), 4u);
  EXPECT_EQ(work.points.front().number, 2);
  EXPECT_EQ(lines_of(source), (std::vector<std::vector<long long>>{{2, 3}, {4, 5}}));
  // Texts and marks of the points come from the tables (code 31 is entry
  // 31 + 1 - 4 x 3 = 20) and the signs.
  EXPECT_EQ(work.points[2].code, 31);
  EXPECT_EQ(work.points[2].description, "P20");
  EXPECT_EQ(work.points[2].abbreviation, "A20");
  EXPECT_TRUE(work.points[2].marked);
}

TEST_F(OpenLine, DamagedOrMissingFilesAreFileErrors) {
  const std::string good = testing::read_bytes(at("JOB.NEH"));
  std::string nan_record = good;
  nan_record.replace(24 + 8, 8, std::string("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8));
  struct Case {
    std::string neh_bytes;
    std::string remove;  // a file taken away
    std::string message;
  };
  const std::string neh = at("BAD.NEH").string();
  const Case cases[] = {
      {good.substr(0, 30), "", neh + ": damaged: it ends in a part-record of 6 bytes"},
      {nan_record, "", neh + ": damaged: record 2 holds a value that is no number"},
      {good, "PCOD.TXT", at("PCOD.TXT").string() + ": no such file"},
      {good, "BAD.NEH", neh + ": no such file"},
  };
  for (const Case& c : cases) {
    testing::write_bytes(at("BAD.NEH"), c.neh_bytes);
    const std::string saved = c.remove.empty() ? "" : testing::read_bytes(at(c.remove));
    if (!c.remove.empty()) fs::remove(at(c.remove));
    LineworkSource source;
    source.neh = at("BAD.NEH");
    try {
      read_linework(source);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    if (!c.remove.empty()) testing::write_bytes(at(c.remove), saved);
  }
  testing::write_bytes(at("PCOD.TXT"), "A,B,C\r\n");
  LineworkSource source;
  source.neh = at("JOB.NEH");
  EXPECT_THROW(read_linework(source), FileError);
}

// The lines read back from an NEH file equal the lines the reduction's own
// station loop and line decoding made, on a job of random codes: fifty
// stations whose lines start, end and are left open anywhere.
TEST(Linework, EqualsTheReductionsLineDecodingOnARandomJob) {
  survey::testing::TempDir dir;
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> code(0, 199), count(0, 12), angle(0, 359), distance(10, 500);
  std::vector<Observation> observations;
  std::string frd;
  for (int k = 1; k <= 50; ++k) {
    const int points = count(random);
    frd +=
        encode(FrdRecord{"S" + std::to_string(k), "10000", "20000", "100", "0",
                         std::to_string(observations.size() + 1), std::to_string(points), "101.5"});
    for (int i = 0; i < points; ++i)
      observations.push_back({static_cast<double>(angle(random)), 90,
                              static_cast<double>(distance(random)), 0,
                              static_cast<double>(code(random))});
  }
  survey::testing::write_bytes(dir.path() / "JOB.DAT", survey::testing::records_file(observations));
  survey::testing::write_bytes(dir.path() / "JOB.FRD", frd);
  survey::testing::write_bytes(dir.path() / "PCOD.TXT", survey::testing::code_table('P'));
  survey::testing::write_bytes(dir.path() / "ACBK.TXT", survey::testing::code_table('A'));
  const CodeTable table = survey::testing::numbered_code_table('P');

  // The reduction: every station starts with no line open; a line still
  // open at a station's end ends there.
  std::vector<std::vector<long long>> reduced;
  std::vector<NehRecord> neh;
  RandomFile dat = RandomFile::open_path(dir.path() / "JOB.DAT", kDatRecordLength);
  LineState line;
  for (std::size_t at = 0; at < frd.size(); at += kFrdRecordLength) {
    Station station =
        station_from_frd(decode<FrdRecord>(std::string_view(frd).substr(at, kFrdRecordLength)));
    line.line_open = false;
    bool open = false;
    reduce_station_points(station, dat, line, table,
                          [&](double, const ReducedPoint& p, bool stored) {
                            if (!stored) return;
                            neh.push_back(stored_values(p));
                            const long long number = static_cast<long long>(neh.size());
                            if (p.marker == LineMarker::line_start) {
                              reduced.push_back({number});
                              open = true;
                            } else if (open) {
                              reduced.back().push_back(number);
                              open = p.marker != LineMarker::line_end;
                            }
                          });
  }
  dat.close();
  survey::testing::write_bytes(dir.path() / "JOB.NEH", survey::testing::neh_bytes(neh));
  ASSERT_GT(reduced.size(), 20u);

  LineworkSource source;
  source.neh = dir.path() / "JOB.NEH";
  source.job = dir.path() / "JOB.FRD";
  std::vector<std::vector<long long>> traced;
  for (const Polyline& l : read_linework(source).lines) {
    traced.emplace_back();
    for (const NehPoint& p : l.points) traced.back().push_back(p.number);
  }
  EXPECT_EQ(traced, reduced);
}

// A mark never closed: the line comes in pieces of a bounded size, each
// starting at the last point of the one before, so no export holds every
// following point.
TEST(Linework, AMarkNeverClosedComesInPieces) {
  survey::testing::TempDir dir;
  const std::size_t count = 2 * kLinePiecePoints + 500;
  std::vector<NehRecord> records;
  for (std::size_t k = 0; k < count; ++k)
    records.push_back({k == 0 ? -1000.0 : 1000.0 + static_cast<double>(k), 500, 10 + 10000.0 * 21});
  survey::testing::write_bytes(dir.path() / "OPEN.NEH", survey::testing::neh_bytes(records));
  for (const char* name : {"PCOD.TXT", "ACBK.TXT"})
    fs::copy_file(sample_dir() / name, dir.path() / name);
  LineworkSource source;
  source.neh = dir.path() / "OPEN.NEH";
  std::vector<std::pair<long long, long long>> pieces;
  std::vector<bool> continued;
  trace_linework(source, {.line = [&](const Polyline& l) {
                   EXPECT_LE(l.points.size(), kLinePiecePoints);
                   pieces.emplace_back(l.points.front().number, l.points.back().number);
                   continued.push_back(l.continued);
                 }});
  const long long piece = static_cast<long long>(kLinePiecePoints);
  EXPECT_EQ(
      pieces,
      (std::vector<std::pair<long long, long long>>{
          {1, piece}, {piece, 2 * piece - 1}, {2 * piece - 1, static_cast<long long>(count)}}));
  EXPECT_EQ(continued, (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace survey::companion
