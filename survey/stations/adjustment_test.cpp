#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "survey/stations/field_fixture.h"
#include "survey/stations/job.h"
#include "survey/stations/report.h"

namespace survey::companion {
namespace {

using fixture::Field;
using fixture::TruePoint;
namespace fs = std::filesystem;

constexpr double kSecond = std::numbers::pi / (180 * 3600);

class Stations : public ::testing::Test {
 protected:
  StationsJob compute(const Field& field, const std::vector<std::string>& known) {
    field.write(dir_.path() / "JOB.RAW", dir_.path() / "KNOWN.STN", known);
    StationsSettings s;
    s.raw_files = {dir_.path() / "JOB.RAW"};
    s.known = dir_.path() / "KNOWN.STN";
    return compute_stations(s);
  }
  static const AdjustedStation& station(const StationsJob& job, const std::string& name) {
    for (const AdjustedStation& a : job.adjustment.stations)
      if (job.provisional.points[a.point].name == name) return a;
    throw std::runtime_error("no station " + name);
  }
  static void expect_at(const StationsJob& job, const std::string& name, const TruePoint& p,
                        double tolerance) {
    const AdjustedStation& a = station(job, name);
    EXPECT_NEAR(a.northing, p.northing, tolerance) << name;
    EXPECT_NEAR(a.easting, p.easting, tolerance) << name;
  }
  survey::testing::TempDir dir_;
};

// A closed traverse round five stations from A, oriented on a known point
// due north: the worked loop of a surveying course with its azimuths to
// the minute and lengths in feet, whose published latitudes and departures
// close by -0.71 and +0.53 over 2466.05 (precision about 1:2800). The
// circle reads azimuths, so the angles close exactly.
TEST_F(Stations, ClosedTraverseMisclosureIsThePublishedOne) {
  Field f;
  const double az[] = {26 + 10 / 60.0, 104 + 35 / 60.0, 195 + 30 / 60.0, 358 + 18 / 60.0,
                       306 + 54 / 60.0};
  const double length[] = {285.10, 610.45, 720.48, 203.00, 647.02};
  const char* names[] = {"A", "B", "C", "D", "E"};
  f.truth["RO"] = {11000, 10000, 0};
  // The stations where the published legs put them, the last leg's end
  // being A's known place short by the misclosure.
  double n = 10000, e = 10000;
  f.truth["A"] = {n, e, 0};
  std::vector<TruePoint> legs_end;
  for (int i = 0; i < 4; ++i) {
    n += length[i] * std::cos(az[i] * std::numbers::pi / 180);
    e += length[i] * std::sin(az[i] * std::numbers::pi / 180);
    f.truth[names[i + 1]] = {n, e, 0};
  }
  // Circle readings are the published azimuths, lengths the published
  // ones, measured forward; zenith 90 (the fixture's heights are level and
  // the lines short, so the slope equals the horizontal length to 0.1 mm).
  std::string raw;
  const auto dms = [](double deg) { return fixture::packed_dms(deg); };
  for (int i = 0; i < 5; ++i) {
    raw += std::string("2=") + names[i] + " 3=0 \r\n";
    const int back = (i + 4) % 5;
    if (i == 0) raw += "5=RO 4=10 21=0.0000 \r\n";
    raw += std::string("5=") + names[back] + " 4=10 21=" + dms(az[back] + 180) + " \r\n";
    if (i == 0) raw += "5=RO 4=10 21=0.0000 \r\n";
    char leg[120];
    std::snprintf(leg, sizeof leg, "5=%s 4=1 6=0 7=%s 8=90.0000 9=%.2f \r\n", names[(i + 1) % 5],
                  dms(az[i]).c_str(), length[i]);
    raw += leg;
  }
  survey::testing::write_bytes(dir_.path() / "LOOP.RAW", raw);
  survey::testing::write_bytes(
      dir_.path() / "KNOWN.STN",
      stn_record_bytes({"A", 10000, 10000, 0}) + stn_record_bytes({"RO", 11000, 10000, 0}));
  StationsSettings s;
  s.raw_files = {dir_.path() / "LOOP.RAW"};
  s.known = dir_.path() / "KNOWN.STN";
  s.weights.distance_mm = 10;  // feet, taped
  const StationsJob job = compute_stations(s);
  ASSERT_EQ(job.traverses.size(), 1u);
  const Traverse& t = job.traverses[0];
  EXPECT_EQ(t.stations, (std::vector<std::string>{"A", "B", "C", "D", "E", "A"}));
  ASSERT_TRUE(t.has_angular);
  EXPECT_NEAR(t.angular / kSecond, 0, 0.05);
  EXPECT_NEAR(t.misclosure_n, -0.71, 0.01);
  EXPECT_NEAR(t.misclosure_e, 0.53, 0.01);
  EXPECT_NEAR(t.length, 2466.05, 1e-6);
  EXPECT_NEAR(t.ratio(), 2800, 30);
  EXPECT_EQ(job.provisional.find("B")->method, "polar from A");
  EXPECT_EQ(job.provisional.find("C")->method, "traverse leg from B");
}

// A link traverse Q - R - S - T between two known points, from the worked
// example of a traverse course (adjusted directions to the second, lengths
// in feet): its latitudes and departures sum to +113.355 and +336.070
// against the known +113.301 and +336.141, a misclosure of +0.054 and
// -0.071 over 1426.13.
TEST_F(Stations, LinkTraverseMisclosureIsThePublishedOne) {
  const double bearing[] = {123 + 36 / 60.0 + 22 / 3600.0, 255 + 17 / 60.0 + 42 / 3600.0,
                            43 + 5 / 60.0 + 47 / 3600.0};
  const double length[] = {398.75, 422.89, 604.49};
  const char* names[] = {"Q", "R", "S", "T"};
  std::string raw;
  for (int i = 0; i < 4; ++i) {
    raw += std::string("2=") + names[i] + " 3=0 \r\n";
    if (i == 0) raw += "5=NQ 4=10 21=0.0000 \r\n";
    if (i > 0)
      raw += std::string("5=") + names[i - 1] +
             " 4=10 21=" + fixture::packed_dms(bearing[i - 1] + 180) + " \r\n";
    if (i == 3) raw += "5=NT 4=10 21=0.0000 \r\n";
    if (i == 1) {
      // A check shot from R to the known NQ with a distance is no leg:
      // the traverse goes on to S.
      const double rn = 5000 + length[0] * std::cos(bearing[0] * std::numbers::pi / 180);
      const double re = 5000 + length[0] * std::sin(bearing[0] * std::numbers::pi / 180);
      char shot[120];
      std::snprintf(
          shot, sizeof shot, "5=NQ 4=1 6=0 7=%s 8=90.0000 9=%.3f \r\n",
          fixture::packed_dms(std::atan2(5000 - re, 6000 - rn) * 180 / std::numbers::pi).c_str(),
          std::hypot(6000 - rn, 5000 - re));
      raw += shot;
    }
    if (i < 3) {
      char leg[120];
      std::snprintf(leg, sizeof leg, "5=%s 4=1 6=0 7=%s 8=90.0000 9=%.2f \r\n", names[i + 1],
                    fixture::packed_dms(bearing[i]).c_str(), length[i]);
      raw += leg;
    }
  }
  survey::testing::write_bytes(dir_.path() / "LINK.RAW", raw);
  survey::testing::write_bytes(dir_.path() / "KNOWN.STN",
                               stn_record_bytes({"Q", 5000, 5000, 0}) +
                                   stn_record_bytes({"NQ", 6000, 5000, 0}) +
                                   stn_record_bytes({"T", 5113.301, 5336.141, 0}) +
                                   stn_record_bytes({"NT", 6113.301, 5336.141, 0}));
  StationsSettings s;
  s.raw_files = {dir_.path() / "LINK.RAW"};
  s.known = dir_.path() / "KNOWN.STN";
  s.weights.distance_mm = 10;
  const StationsJob job = compute_stations(s);
  ASSERT_EQ(job.traverses.size(), 1u);
  const Traverse& t = job.traverses[0];
  EXPECT_EQ(t.stations, (std::vector<std::string>{"Q", "R", "S", "T"}));
  EXPECT_NEAR(t.angular / kSecond, 0, 0.05);
  EXPECT_EQ(t.angles, 4);
  EXPECT_NEAR(t.misclosure_n, 0.054, 0.001);
  EXPECT_NEAR(t.misclosure_e, -0.071, 0.001);
  EXPECT_NEAR(t.length, 1426.13, 1e-6);
  EXPECT_NEAR(t.ratio(), 16000, 200);
  // The adjustment takes the misclosure out: R and S move by a part of it.
  for (const char* name : {"R", "S"}) {
    const AdjustedStation& a = station(job, name);
    const NetworkPoint& p = *job.provisional.find(name);
    EXPECT_LT(std::hypot(a.northing - p.northing, a.easting - p.easting), 0.09) << name;
  }
}

// Writes a raw file and an STN file of known points for the worked cases
// below, and computes.
StationsJob compute_case(const fs::path& dir, const std::string& raw,
                         const std::vector<StationCoordinates>& known) {
  std::string stn;
  for (const StationCoordinates& k : known) stn += stn_record_bytes(k);
  survey::testing::write_bytes(dir / "CASE.RAW", raw);
  survey::testing::write_bytes(dir / "CASE.STN", stn);
  StationsSettings s;
  s.raw_files = {dir / "CASE.RAW"};
  s.known = dir / "CASE.STN";
  return compute_stations(s);
}

// The worked three-point resection of a surveying calculations course:
// A (E 1000, N 5300), B (E 2200, N 6300), C (E 3100, N 5000), the angles at
// P 109 30 45 from A to B and 115 05 20 from B to C; published P:
// E 2128.3903, N 5578.1443.
TEST_F(Stations, ResectionIsThePublishedOne) {
  const StationsJob job =
      compute_case(dir_.path(),
                   "2=P 3=0 5=A 4=10 21=0.0000 \r\n"
                   "5=B 4=10 21=109.3045 \r\n"
                   "5=C 4=10 21=224.3605 \r\n",
                   {{"A", 5300, 1000, 0}, {"B", 6300, 2200, 0}, {"C", 5000, 3100, 0}});
  EXPECT_EQ(job.provisional.find("P")->method, "resection on A, B and C");
  expect_at(job, "P", {5578.1443, 2128.3903, 0}, 0.0005);  // the angles are whole seconds
}

// The worked direction-direction intersections of a course in coordinate
// geometry: from 1 (N 1000.00, E 2000.00) and 2 (N 480.951, E 1811.082, at
// 200 degrees from 1), LR at azimuths 253 26 15 from 1 and 314 33 26 from 2,
// published N 836.445, E 1450.051; FP at 140 54 25 and 91 34 08, published
// N 463.846, E 2435.613. The circles read azimuths, oriented on each other.
TEST_F(Stations, IntersectionIsThePublishedOne) {
  const StationsJob job = compute_case(dir_.path(),
                                       "2=1 3=0 5=2 4=10 21=200.0000 \r\n"
                                       "5=LR 4=10 21=253.2615 \r\n"
                                       "5=FP 4=10 21=140.5425 \r\n"
                                       "2=2 3=0 5=1 4=10 21=20.0000 \r\n"
                                       "5=LR 4=10 21=314.3326 \r\n"
                                       "5=FP 4=10 21=91.3408 \r\n",
                                       {{"1", 1000, 2000, 0}, {"2", 480.951, 1811.082, 0}});
  EXPECT_EQ(job.provisional.find("LR")->method, "intersection from 1 and 2");
  expect_at(job, "LR", {836.445, 1450.051, 0}, 0.0006);
  expect_at(job, "FP", {463.846, 2435.613, 0}, 0.0006);
}

// Trigonometric height differences: with the slope distance as the
// reduction computes them, over a distance not measured by D cot z, the
// second face (zenith above 180 degrees) giving what the first gives.
TEST(HeightDifference, BothFacesAndBothDistances) {
  struct Case {
    double zenith_degrees, slope, grid_distance, expected;
  };
  const Case cases[] = {
      {90, 50, 0, 0.1},  // level: hi - ht
      {80, 100, 0, 0.1 + 100 * std::cos(80 * std::numbers::pi / 180)},
      {280, 100, 0, 0.1 + 100 * std::cos(80 * std::numbers::pi / 180)},
      {80, 0, 100, 0.1 + 100 / std::tan(80 * std::numbers::pi / 180)},
      {280, 0, 100, 0.1 + 100 / std::tan(80 * std::numbers::pi / 180)},
      {100, 0, 100, 0.1 - 100 / std::tan(80 * std::numbers::pi / 180)},
  };
  for (const Case& c : cases) {
    companion::SetUp setup;
    setup.instrument_height = 1.6;
    Sighting s;
    s.zenith = c.zenith_degrees * std::numbers::pi / 180;
    s.has_zenith = true;
    s.slope_distance = c.slope;
    s.target_height = 1.5;
    ASSERT_TRUE(gives_height(s));
    EXPECT_NEAR(height_difference(setup, s, Reductions{}, c.grid_distance, 0, 0, 0).value,
                c.expected, 1e-9)
        << "zenith " << c.zenith_degrees << " slope " << c.slope;
  }
  Sighting vertical;
  vertical.has_zenith = true;  // 8=0 and no distance: no height
  EXPECT_FALSE(gives_height(vertical));
}

struct Place {
  const char* name;
  TruePoint at;
};
const Place kControl[] = {{"K1", {5000, 2000, 50}},
                          {"K2", {5300, 2100, 51.2}},
                          {"K3", {5150, 2450, 49.8}},
                          {"K4", {4850, 2350, 52.1}}};

Field control_field() {
  Field f;
  for (const Place& p : kControl) f.truth[p.name] = p.at;
  f.truth["P"] = {5120.1234, 2210.5678, 50.4321};
  return f;
}

// A resection from three known points is exactly determined: P where the
// directions put it, to a tenth of a millimetre; from four, the same with
// one redundant direction.
TEST_F(Stations, ResectionFromThreeOrFourKnownPoints) {
  for (const int count : {3, 4}) {
    Field f = control_field();
    f.set_up("P", 1.6, 23.4567);
    for (int i = 0; i < count; ++i) f.sight(kControl[i].name, true, false);
    const StationsJob job = compute(f, {"K1", "K2", "K3", "K4"});
    EXPECT_EQ(job.provisional.find("P")->method, std::string("resection on K1, K2 and K3"))
        << count;
    expect_at(job, "P", f.truth["P"], 0.0002);
    EXPECT_EQ(job.adjustment.plan.degrees_of_freedom, count - 3) << count;
    EXPECT_TRUE(job.all_well()) << stations_report_text(job);
  }
}

// Two directions from oriented known stations cross at P (a direction with
// no distance reaches the raw file as an RO record); its height comes from
// the zenith angles over the intersected distances, or from nothing.
TEST_F(Stations, IntersectedPointAndItsHeight) {
  for (const bool zenith : {true, false}) {
    Field f = control_field();
    f.set_up("K1", 1.5, 100.0);
    f.sight("K2", true, false);
    f.sight("P", true, false, 0, 1.5, zenith);
    f.set_up("K3", 1.5, 250.0);
    f.sight("K4", true, false);
    f.sight("P", true, false, 0, 1.5, zenith);
    const StationsJob job = compute(f, {"K1", "K2", "K3", "K4"});
    EXPECT_EQ(job.provisional.find("P")->method, "intersection from K1 and K3")
        << stations_report_text(job);
    expect_at(job, "P", f.truth["P"], 0.0002);
    EXPECT_EQ(job.adjustment.plan.degrees_of_freedom, 0);
    if (zenith) {
      // The zenith angles over the intersected distances: P's height
      // twice, and the known points' heights checked on the ROs.
      EXPECT_NEAR(station(job, "P").height, f.truth["P"].height, 0.0002);
      EXPECT_EQ(job.adjustment.height.degrees_of_freedom, 3);
      EXPECT_TRUE(job.all_well()) << stations_report_text(job);
      EXPECT_EQ(all_stations(job).size(), 5u);
    } else {
      // Directions alone give no height: P is named and stays out of the
      // STN file, where a height of 0 would give every point seen from it
      // a wrong one.
      EXPECT_EQ(job.provisional.without_height, std::vector<std::string>{"P"});
      EXPECT_FALSE(job.all_well());
      EXPECT_EQ(all_stations(job).size(), 4u);
    }
  }
}

// A network with redundancy: P by polar from two known stations, a
// resection at P, heights both ways. Exact observations pass the test;
// 20 seconds added to one direction is flagged on that direction.
Field redundant_network(double error_seconds) {
  Field f = control_field();
  f.truth["Q"] = {5050.0, 2300.0, 50.9};
  f.set_up("K1", 1.55, 12.0);
  f.sight("K2", true, false);
  f.sight("P", false);
  f.sight("Q", false);
  f.detail("101");
  f.set_up("K3", 1.48, 301.0);
  f.sight("K4", true, false);
  f.sight("P", false);
  f.sight("Q", false);
  f.set_up("P", 1.6, 77.0);
  f.sight("K1", true, true);
  f.sight("K2", true, false);
  f.sight("K3", false, true, error_seconds);
  f.sight("K4", false);
  f.sight("Q", false);
  f.set_up("Q", 1.52, 190.0);
  f.sight("P", true, true);
  f.sight("K4", true, true);
  f.sight("K3", false);
  return f;
}

TEST_F(Stations, ExactObservationsPassAndGiveTheTruePlaces) {
  Field f = redundant_network(0);
  const StationsJob job = compute(f, {"K1", "K2", "K3", "K4"});
  EXPECT_TRUE(job.all_well()) << stations_report_text(job);
  EXPECT_GT(job.adjustment.plan.degrees_of_freedom, 5);
  for (const char* name : {"P", "Q"}) {
    expect_at(job, name, f.truth[name], 0.0003);
    EXPECT_NEAR(station(job, name).height, f.truth[name].height, 0.0003) << name;
  }
  EXPECT_TRUE(job.adjustment.plan.pessimistic);
  EXPECT_EQ(job.adjustment.flagged, -1);
}

TEST_F(Stations, TwentySecondsOnOneDirectionIsFlaggedThere) {
  const StationsJob job = compute(redundant_network(20), {"K1", "K2", "K3", "K4"});
  ASSERT_GE(job.adjustment.flagged, 0) << stations_report_text(job);
  const Residual& r = job.adjustment.residuals[job.adjustment.flagged];
  EXPECT_EQ(r.kind, ObservationKind::direction);
  EXPECT_EQ(r.from, "P");
  EXPECT_EQ(r.to, "K3");
  EXPECT_GT(std::fabs(r.standardized), 3);
  EXPECT_FALSE(job.all_well());
  EXPECT_NE(stations_report_text(job).find(
                "Largest standardized residual: " +
                std::string(std::to_string(std::fabs(r.standardized)).substr(0, 4))),
            std::string::npos);
}

// A field day over two raw files is one network: the same stations as
// from one file, every record named by its own file's line.
TEST_F(Stations, SeveralRawFilesMakeOneNetwork) {
  const Field f = redundant_network(0);
  const std::string raw = f.raw();
  const std::size_t day_two = raw.find("2=P ");
  survey::testing::write_bytes(dir_.path() / "DAY1.RAW", raw.substr(0, day_two));
  survey::testing::write_bytes(dir_.path() / "DAY2.RAW", raw.substr(day_two));
  const StationsJob one = compute(f, {"K1", "K2", "K3", "K4"});
  StationsSettings s = one.settings;
  s.raw_files = {dir_.path() / "DAY1.RAW", dir_.path() / "DAY2.RAW"};
  const StationsJob two = compute_stations(s);
  ASSERT_EQ(two.adjustment.stations.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(two.adjustment.stations[i].northing, one.adjustment.stations[i].northing);
    EXPECT_EQ(two.adjustment.stations[i].height, one.adjustment.stations[i].height);
  }
  EXPECT_EQ(two.adjustment.plan.observations, one.adjustment.plan.observations);
  EXPECT_EQ(two.network.setups[2].where, "DAY2.RAW line 1");
}

// A station that nothing fixes is named with what it lacks, and the rest
// is computed without it.
TEST_F(Stations, StationThatCannotBeDeterminedIsNamed) {
  Field f = redundant_network(0);
  f.truth["T2"] = {5200, 2250, 50};
  f.set_up("K2", 1.5, 0);
  f.sight("K1", true, false);
  f.sight("T2", true, false);
  const StationsJob job = compute(f, {"K1", "K2", "K3", "K4"});
  EXPECT_EQ(job.provisional.undetermined,
            std::vector<std::string>{
                "T2: one direction to a known point; needs a distance or a second known point"});
  expect_at(job, "P", f.truth["P"], 0.0003);
  EXPECT_FALSE(job.all_well());
  EXPECT_NE(stations_report_text(job).find("Result: 1 station not determined\n"),
            std::string::npos);
}

// Set-ups on known points alone: nothing to compute, the orientations
// still checked.
TEST_F(Stations, RawFileWithNoStationToCompute) {
  Field f = control_field();
  f.set_up("K1", 1.5, 10);
  f.sight("K2", true, false);
  f.sight("K3", true, false);
  f.detail("101");
  const StationsJob job = compute(f, {"K1", "K2", "K3", "K4"});
  EXPECT_EQ(job.stations_to_compute(), 0);
  EXPECT_TRUE(job.adjustment.stations.empty());
  EXPECT_TRUE(job.all_well());
  EXPECT_NE(
      stations_report_text(job).find("No station to compute: every set-up is on a known point.\n"),
      std::string::npos);
  EXPECT_EQ(all_stations(job).size(), 4u);
}

}  // namespace
}  // namespace survey::companion
