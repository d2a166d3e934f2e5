// The plan read from an NEH file and a job: points, the lines of the line
// marks (a line left open at a station's end, told apart only with the
// job), stations and the ray towards each RO.
#include "survey/plot/plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/job_files.h"
#include "common/neh_point.h"
#include "common/random_file.h"
#include "survey/plot/sheets.h"
#include "survey/plot/test_fixture.h"

namespace survey::companion {
namespace {

namespace fs = std::filesystem;

// Two stations of three points each. The first leaves its line open: it
// starts at point 1 and the station ends at point 3. The second starts a
// line at point 5 and ends it at point 6.
class OpenLineJob : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* table : {"PCOD.TXT", "ACBK.TXT"})
      fs::copy_file(testing::source_dir() / "sample" / table, dir() / table);
    RandomFile neh = RandomFile::open_path(dir() / "JOB.NEH", kNehRecordLength);
    const LineMarker marks[] = {LineMarker::line_start, LineMarker::none,
                                LineMarker::none,       LineMarker::none,
                                LineMarker::line_start, LineMarker::line_end};
    for (int i = 0; i < 6; ++i) {
      ReducedPoint p;
      p.northing = 5000 + i;
      p.easting = 2000 + 2 * i;
      p.height = 50.5;
      p.code = i < 3 ? 16 : 26;
      p.special = i == 3;
      p.marker = marks[i];
      write_record(neh, i + 1, stored_values(p));
    }
    RandomFile frd = RandomFile::open_path(dir() / "JOB.FRD", kFrdRecordLength);
    RandomFile ctl = RandomFile::open_path(dir() / "JOB.CTL", kCtlRecordLength);
    for (int s = 0; s < 2; ++s) {
      // The first station's RO is seen at 45 degrees with a bearing
      // correction of 10 degrees 30 minutes.
      write_record(frd, s + 1,
                   FrdRecord{s ? "ST2" : "ST1", " 5000", s ? " 2010" : " 2000", " 50", " 10.3",
                             s ? " 4" : " 1", " 3", " 51.5"});
      ControlRecord c;
      c.set(ControlRecord::station_name, s ? "ST2" : "ST1");
      if (s == 0) {
        c.set(ControlRecord::ro1_name, "RO1");
        c.set(ControlRecord::ro1_direction, " 45");
      }
      write_record(ctl, s + 1, c);
    }
  }
  const fs::path& dir() const { return temp_.path(); }
  companion::LineworkSource source(bool with_job, long long first) const {
    companion::LineworkSource s;
    s.neh = dir() / "JOB.NEH";
    if (with_job) s.job = dir() / "JOB.FRD";
    s.job_first = first;
    return s;
  }
  testing::TempDir temp_;
};

TEST_F(OpenLineJob, WithoutTheJobTheMarksPairPlainly) {
  const Plan plan = read_plan({source(false, 1), {}});
  ASSERT_EQ(plan.points.size(), 6u);
  EXPECT_EQ(plan.title, "JOB");
  EXPECT_TRUE(plan.stations.empty());
  // Marks at points 1, 5 and 6: the pair 1-5, and 6 left alone.
  ASSERT_EQ(plan.lines.size(), 1u);
  EXPECT_EQ(plan.points[plan.lines[0].first].number, 1u);
  EXPECT_EQ(plan.points[plan.lines[0].last].number, 5u);
  EXPECT_EQ(plan.lines[0].code, 16);
  const PlanPoint& p = plan.points[3];
  EXPECT_EQ(p.number, 4u);
  EXPECT_EQ(p.northing, 5003);
  EXPECT_EQ(p.easting, 2006);
  EXPECT_DOUBLE_EQ(p.height, 50.5);
  EXPECT_EQ(p.code, 26);
  EXPECT_TRUE(p.special);
  EXPECT_FALSE(plan.points[2].special);
  EXPECT_EQ(plan.description(16), "KERB");
  // The line's marks are on points of two codes: the sure sign of a line
  // left open, which the plot tells on standard error.
  ASSERT_EQ(plan.warnings.size(), 2u);
  EXPECT_NE(plan.warnings[0].find("line KERB 1-5 ends on a point of another code"),
            std::string::npos)
      << plan.warnings[0];
}

TEST_F(OpenLineJob, WithTheJobAnOpenLineEndsAtItsStationsLastPoint) {
  const Plan plan = read_plan({source(true, 1), {}});
  ASSERT_EQ(plan.lines.size(), 2u);
  EXPECT_EQ(plan.points[plan.lines[0].first].number, 1u);
  EXPECT_EQ(plan.points[plan.lines[0].last].number, 3u);
  EXPECT_EQ(plan.points[plan.lines[1].first].number, 5u);
  EXPECT_EQ(plan.points[plan.lines[1].last].number, 6u);
  EXPECT_EQ(plan.lines[1].code, 26);
  EXPECT_TRUE(plan.warnings.empty());
  ASSERT_EQ(plan.stations.size(), 2u);
  EXPECT_EQ(plan.stations[0].name, "ST1");
  EXPECT_EQ(plan.stations[1].easting, 2010);
  // 45 degrees turned by 10 degrees 30 minutes: the RO's grid bearing.
  ASSERT_TRUE(plan.stations[0].ro_bearing);
  EXPECT_NEAR(*plan.stations[0].ro_bearing, 55.5 * M_PI / 180, 1e-12);
  EXPECT_EQ(plan.stations[0].ro_name, "RO1");
  EXPECT_FALSE(plan.stations[0].ro_northing);  // no STN file
  EXPECT_FALSE(plan.stations[1].ro_bearing);   // no RO
}

TEST_F(OpenLineJob, TheJobsStationsStartAtTheFirstRecordGiven) {
  // From record 2 on the stations hold points 2 to 4 and 5 to 7: the mark
  // of point 1 comes before the job and makes no line with point 5.
  const Plan plan = read_plan({source(true, 2), {}});
  ASSERT_EQ(plan.points.size(), 6u);
  ASSERT_EQ(plan.lines.size(), 1u);
  EXPECT_EQ(plan.points[plan.lines[0].first].number, 5u);
  EXPECT_EQ(plan.points[plan.lines[0].last].number, 6u);
}

TEST(Sheets, FittedScalesAreStandard) {
  struct Case {
    double raw, standard;
  };
  const Case cases[] = {{1330, 2000}, {1542, 2000}, {1000, 1000}, {1000.0000001, 1250},
                        {1251, 2000}, {2400, 2500}, {2600, 5000}, {5001, 10000},
                        {101, 125},   {260, 500},   {9e5, 1e6},   {12, 12.5}};
  for (const Case& c : cases) EXPECT_EQ(standard_scale(c.raw), c.standard) << c.raw;
  // A fitted plan takes the largest of them at which it fits: 400 m by
  // 200 m on A4 landscape's 267 by 150 mm plan area needs 1:1678 with its
  // margin, so 1:2000; on portrait's 180 by 237 mm, 1:2489, so 1:2500.
  const SheetLayout l =
      lay_out_sheets({5000, 5200, 1000, 1400}, {Paper::a4, Orientation::any, {}, 10});
  EXPECT_TRUE(l.fitted);
  EXPECT_EQ(l.scale, 2000);
  EXPECT_TRUE(l.landscape());
  ASSERT_EQ(l.sheets.size(), 1u);
  const SheetLayout portrait =
      lay_out_sheets({5000, 5200, 1000, 1400}, {Paper::a4, Orientation::portrait, {}, 10});
  EXPECT_FALSE(portrait.landscape());
  EXPECT_EQ(portrait.scale, 2500);
}

// At a scale the grid's neighbours share the overlap, and with it each
// sheet's edge shows the ground its neighbour begins with.
TEST(Sheets, NeighboursOverlapByTheMillimetresAsked) {
  const SheetRequest request{Paper::a4, Orientation::landscape, 1000, 10};
  // 600 m by 200 m at 1:1000: 267 mm of plan area a sheet and 257 mm a
  // step, so 3 columns (267 + 2 x 257 = 781 mm >= 600 mm) and 2 rows.
  const SheetLayout l = lay_out_sheets({0, 200, 0, 600}, request);
  ASSERT_EQ(l.columns, 3);
  ASSERT_EQ(l.rows, 2);
  const Sheet& a = l.sheets[0];
  const Sheet& b = l.sheets[1];
  EXPECT_NEAR(a.max_easting - b.min_easting, 10.0, 1e-9);  // 10 mm at 1:1000
  EXPECT_NEAR(a.min_northing - l.sheets[3].max_northing, -10.0, 1e-9);
  EXPECT_NEAR(a.max_easting - a.min_easting, 267.0, 1e-9);
  // Centred on the plan.
  EXPECT_NEAR((l.sheets.front().min_easting + l.sheets.back().max_easting) / 2, 300, 1e-9);
  EXPECT_EQ(l.at(1, 2), &l.sheets[5]);
  EXPECT_EQ(l.at(2, 0), nullptr);
}

// The job at 1:500: every sheet kept shows something of the plan, found
// here by walking along its lines and rays a decimetre at a time, and every
// sheet left out shows nothing.
TEST_F(OpenLineJob, NoSheetIsEmpty) {
  const PlanFile file({source(true, 1), {}});
  const Plan plan = read_plan(file);
  SheetLayout l = lay_out_sheets(file.extents(), {Paper::a4, Orientation::any, 20, 10});
  ASSERT_GT(l.sheets.size(), 2u);
  const std::vector<Sheet> grid = l.sheets;
  auto shows = [&](const Sheet& s) {
    auto inside = [&](double n, double e) {
      return e >= s.min_easting && e <= s.max_easting && n >= s.min_northing && n <= s.max_northing;
    };
    for (const PlanPoint& p : plan.points)
      if (inside(p.northing, p.easting)) return true;
    auto along = [&](double n0, double e0, double n1, double e1) {
      const int steps = static_cast<int>(std::hypot(n1 - n0, e1 - e0) / 0.1) + 1;
      for (int k = 0; k <= steps; ++k)
        if (inside(n0 + (n1 - n0) * k / steps, e0 + (e1 - e0) * k / steps)) return true;
      return false;
    };
    for (const PlanLine& line : plan.lines)
      for (std::size_t i = line.first; i < line.last; ++i)
        if (along(plan.points[i].northing, plan.points[i].easting, plan.points[i + 1].northing,
                  plan.points[i + 1].easting))
          return true;
    for (const PlanStation& st : plan.stations)
      if (inside(st.northing, st.easting)) return true;
    return false;
  };
  keep_sheets(l, sheets_holding(file, l), 50, Paper::a4);
  EXPECT_LT(l.sheets.size(), grid.size());
  for (const Sheet& s : grid) {
    const bool kept = l.at(s.row, s.column) != nullptr;
    EXPECT_EQ(kept, shows(s)) << "sheet at row " << s.row << ", column " << s.column;
  }
  for (std::size_t i = 0; i < l.sheets.size(); ++i)
    EXPECT_EQ(l.sheets[i].number, static_cast<int>(i + 1));
}

// Coordinates no survey has (a damaged record, a wrong file) are refused
// naming the record, not drawn at a scale of 1:inf.
TEST_F(OpenLineJob, AbsurdCoordinatesAreRefusedNamingTheRecord) {
  RandomFile neh = RandomFile::open_path(dir() / "JOB.NEH", kNehRecordLength);
  ReducedPoint p;
  p.northing = 5000;
  p.easting = 3e12;
  p.code = 16;
  write_record(neh, 4, stored_values(p));
  try {
    read_plan({source(false, 1), {}});
    ADD_FAILURE() << "drew a point at E 3e12";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("JOB.NEH: record 4 holds coordinates out of range"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace survey::companion
