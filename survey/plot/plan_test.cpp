// The plan read from an NEH file and a job: points, the lines of the line
// marks (a line left open at a station's end, told apart only with the
// job), stations and the ray towards each RO.
#include "survey/plot/plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/job_files.h"
#include "common/neh_point.h"
#include "common/random_file.h"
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
    const LineMarker marks[] = {LineMarker::line_start, LineMarker::none, LineMarker::none,
                                LineMarker::none, LineMarker::line_start, LineMarker::line_end};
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
      write_record(frd, s + 1, FrdRecord{s ? "ST2" : "ST1", " 5000", s ? " 2010" : " 2000", " 50",
                                    " 10.3", s ? " 4" : " 1", " 3", " 51.5"});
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
}

TEST_F(OpenLineJob, WithTheJobAnOpenLineEndsAtItsStationsLastPoint) {
  const Plan plan = read_plan({source(true, 1), {}});
  ASSERT_EQ(plan.lines.size(), 2u);
  EXPECT_EQ(plan.points[plan.lines[0].first].number, 1u);
  EXPECT_EQ(plan.points[plan.lines[0].last].number, 3u);
  EXPECT_EQ(plan.points[plan.lines[1].first].number, 5u);
  EXPECT_EQ(plan.points[plan.lines[1].last].number, 6u);
  EXPECT_EQ(plan.lines[1].code, 26);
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

}  // namespace
}  // namespace survey::companion
