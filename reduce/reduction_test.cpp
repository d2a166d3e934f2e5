/*
 * Checks the reduction arithmetic and the point code decoding without any DAT or FRD file.
 * Stations and observations are built in memory, passed to reduce_observation, and compared with
 * coordinates worked out by hand. The decoding tests feed codes to decode_point_code with a
 * numbered table, so that a description tells which entry was picked. The state that matters is
 * changed in place: the station's bearing correction by each reduction, the LineState by each
 * decoded point.
 */
#include "reduce/reduction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/angles.h"
#include "common/number_text.h"
#include "tests/support/job_fixtures.h"

namespace survey {
namespace {

// Sets just the four fields reduce_observation reads; the others stay at zero, since names, counts
// and the mark's height play no part in the arithmetic.
Station station_at(double northing, double easting, double pd, double correction) {
  Station s;
  s.station_northing = northing;
  s.station_easting = easting;
  s.pd = pd;
  s.bearing_correction = correction;
  return s;
}

// The numbers as a listing shows them, three decimals.
std::string three_decimals(double value) { return format_using("#######.###", {value}); }

TEST(ReduceObservation, WorkedExample) {
  Station station = station_at(1000, 2000, 105.5, 10.0);
  Observation o{80.0, 90.0, 100, 1.5, 123};
  ReducedPoint p;
  reduce_observation(station, o, p);
  EXPECT_EQ(three_decimals(p.easting), "   2100.000");
  EXPECT_EQ(three_decimals(p.northing), "   1000.000");
  // A zenith angle of 90 gives no rise, so the height is pd less the target height: 105.5 - 1.5 =
  // 104.
  EXPECT_EQ(three_decimals(p.height), "    104.000");
  // Bearing 90 degrees, horizontal distance 100: only the last digits of
  // the sine and cosine may differ.
  EXPECT_NEAR(p.easting, 2100, 1e-9);
  EXPECT_NEAR(p.northing, 1000, 1e-9);
  EXPECT_NEAR(p.height, 104, 1e-12);
}

TEST(ReduceObservation, FacesDistancesAndBearingSums) {
  struct Case {
    const char* what;
    double correction, horizontal, zenith, distance, target;
    double northing, easting, height;
  };
  // Each expected height is pd plus the rise less the target height: at zenith 60 the rise is 10 *
  // cos 60 = 5, at zenith 90 with target 1.25 the height is 100.
  const double pd = 101.25;
  const Case cases[] = {
      {"zenith 90", 0, 45, 90, 10, 1.25, 1000 + 7.0710678118654755, 2000 + 7.0710678118654755, 100},
      // Second face: the same horizontal distance, the bearing not turned.
      {"zenith 270", 0, 45, 270, 10, 1.25, 1000 + 7.0710678118654755, 2000 + 7.0710678118654755,
       100},
      {"zenith 60", 0, 0, 60, 10, 0, 1000 + 8.660254037844386, 2000, pd + 5},
      {"zenith 120", 0, 0, 120, 10, 0, 1000 + 8.660254037844386, 2000, pd - 5},
      {"zero distance", 33.3, 12.3456, 87.1234, 0, 1.5, 1000, 2000, pd - 1.5},
      // 180 + 180 stays one full turn: due north.
      {"sum 360", 180, 180, 90, 10, 0, 1010, 2000, pd},
      // One second past a full turn becomes one second.
      {"sum 360 + 1s", 180, 180.0001, 90, 10, 0, 1010, 2000 + 10 * 4.84813681109536e-6, pd},
      // A negative sum is left negative.
      {"negative sum", -20, 10, 90, 10, 0, 1000 + 9.84807753012208, 2000 - 1.7364817766693, pd},
  };
  for (const Case& c : cases) {
    Station station = station_at(1000, 2000, pd, c.correction);
    Observation o{c.horizontal, c.zenith, c.distance, c.target, 0};
    ReducedPoint p;
    reduce_observation(station, o, p);
    EXPECT_NEAR(p.northing, c.northing, 1e-9) << c.what;
    EXPECT_NEAR(p.easting, c.easting, 1e-9) << c.what;
    EXPECT_NEAR(p.height, c.height, 1e-9) << c.what;
  }
}

// add_bearings serves as the reference here: it rewrites its second argument by the same round
// trip. The EXPECT_NE keeps the test meaningful, as it shows that 30.18 does change on the first
// pass. The second call starts from the rewritten value, not from 30.18.
TEST(ReduceObservation, TheCorrectionIsRewrittenByItsRoundTrip) {
  // Each observation adds the correction as the previous call left it.
  Station station = station_at(1000, 2000, 100, 30.18);
  double a = 0, b = 30.18, c = 0;
  add_bearings(a, b, c);
  Observation o{0, 90, 10, 0, 0};
  ReducedPoint p;
  reduce_observation(station, o, p);
  EXPECT_EQ(station.bearing_correction, b);
  EXPECT_NE(station.bearing_correction, 30.18);
  double b2 = b;
  add_bearings(a, b2, c);
  Observation o2{0, 90, 10, 0, 0};
  reduce_observation(station, o2, p);
  EXPECT_EQ(station.bearing_correction, b2);
}

TEST(StationFromFrd, FieldsReadAsNumbers) {
  const FrdRecord r{"STN1      ", " 5000.25", " 2000", " 12.5", " 10.30000", " 7", " 3", " 14.02"};
  const Station s = station_from_frd(r);
  EXPECT_EQ(s.station_name, "STN1      ");
  EXPECT_EQ(s.station_northing, 5000.25);
  EXPECT_EQ(s.station_easting, 2000);
  EXPECT_EQ(s.station_height, 12.5);
  EXPECT_EQ(s.bearing_correction, 10.3);
  EXPECT_EQ(s.first_dat_record, 7);
  EXPECT_EQ(s.point_count, 3);
  EXPECT_EQ(s.pd, 14.02);
  // 14.02 - 12.5 is a binary subtraction and may miss the double nearest to 1.52 by a few last
  // digits, so this field alone is not compared exactly.
  EXPECT_DOUBLE_EQ(s.instrument_height, 1.52);
}

// The PCOD table with entry i holding "E<i>".
CodeTable numbered_table() { return testing::numbered_code_table('E'); }

// One decoded point: the code fed in, then what must come out. The second field is the code after
// decoding, which differs from the last two digits of the first when the point closes a line.
struct Step {
  double point_code;
  double code;
  const char* description;
  bool special;
  LineMarker marker;
  bool open_after;
};

// One LineState runs through all steps of a call, so their order matters, and a new call starts
// with no line open. previous_code must equal the decoded code, not the raw one, because a later
// closing point copies it.
void run_steps(const char* what, const std::vector<Step>& steps) {
  const CodeTable table = numbered_table();
  LineState line;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    ReducedPoint p;
    decode_point_code(s.point_code, line, table, p);
    EXPECT_EQ(p.code, s.code) << what << ", point " << i + 1;
    EXPECT_EQ(p.description, s.description) << what << ", point " << i + 1;
    EXPECT_EQ(p.special, s.special) << what << ", point " << i + 1;
    EXPECT_EQ(p.marker, s.marker) << what << ", point " << i + 1;
    EXPECT_EQ(line.line_open, s.open_after) << what << ", point " << i + 1;
    EXPECT_EQ(line.previous_code, s.code) << what << ", point " << i + 1;
  }
}

constexpr auto kNone = LineMarker::none;
constexpr auto kStart = LineMarker::line_start;
constexpr auto kEnd = LineMarker::line_end;

TEST(DecodePointCode, LineStateTable) {
  run_steps("worked example", {{123, 23, "E16", true, kStart, true}});
  run_steps("two starts in a row",
            {{23, 23, "E16", false, kStart, true}, {24, 24, "E17", false, kNone, true}});
  // The closing point takes the code of the point before it.
  run_steps("7 then 20", {{7, 7, "E8", false, kStart, true}, {20, 7, "E8", false, kEnd, false}});
  // The closing 20 takes 23, the code just before it, and not the 7 that started the line.
  run_steps("7, 23, 20", {{7, 7, "E8", false, kStart, true},
                          {23, 23, "E16", false, kNone, true},
                          {20, 23, "E16", false, kEnd, false}});
  run_steps("units 0 with no line open",
            {{30, 30, "E19", false, kNone, false}, {0, 0, "E1", false, kNone, false}});
  // Tens of 9 only keep a code from starting a line; units 0 still closes one.
  run_steps("90 ends an open line",
            {{12, 12, "E9", false, kStart, true}, {90, 12, "E9", false, kEnd, false}});
  run_steps("91 to 95 start nothing",
            {{91, 91, "E56", false, kNone, false}, {95, 95, "E60", false, kNone, false}});
  run_steps("flag 2", {{250, 50, "E31", false, kNone, false}});
  run_steps("flag 1 closes",
            {{11, 11, "E8", false, kStart, true}, {110, 11, "E8", true, kEnd, false}});
  // Codes whose index falls outside the table get no description.
  run_steps("96 to 99", {{96, 96, "", false, kNone, false}, {199, 99, "", true, kNone, false}});
  run_steps("negative code", {{-5, 95, "E60", false, kNone, false}});
}

// The expected entries follow tens * 6 + units + 1, so neighbouring groups overlap: 6 and 10 both
// give entry 7, 16 and 20 both give 13. By the same sum 95 gives 60, the last entry, and 96 would
// give 61.
TEST(DecodePointCode, TableIndexOfEachGroup) {
  const CodeTable table = numbered_table();
  struct Case {
    double code;
    const char* description;
  };
  const Case cases[] = {{0, "E1"},   {15, "E12"}, {16, "E13"}, {20, "E13"}, {21, "E14"},
                        {23, "E16"}, {6, "E7"},   {10, "E7"},  {95, "E60"}};
  for (const Case& c : cases) {
    // A fresh state for each code keeps every line closed beforehand. With a shared one, 20 would
    // close the line and be looked up as 16, which gives E13 too, so its own lookup would go
    // untested.
    LineState line;
    ReducedPoint p;
    decode_point_code(c.code, line, table, p);
    EXPECT_EQ(p.description, c.description) << "code " << c.code;
  }
}

}  // namespace
}  // namespace survey
