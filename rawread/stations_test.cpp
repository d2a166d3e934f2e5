#include "rawread/stations.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "common/text.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;
using Field = ControlRecord::Field;

// A CTL record as its eight 10-character fields, blanks trimmed on the right
// for reading ease: "name|height|first|count|ro1|dir1|ro2|dir2".
std::string fields_of(const ControlRecord& c) {
  std::string text;
  for (int f = 0; f < ControlRecord::kFieldCount; ++f) {
    std::string field = c.fields[f];
    field.erase(field.find_last_not_of(' ') + 1);
    text += (f == 0 ? "" : "|") + field;
  }
  return text;
}

struct RecordingResult {
  std::vector<std::string> ctl;  // fields_of each CTL record
  std::uint64_t dat_records = 0;
  ReaderRun run;
};

// The observations of the raw lines recorded into fresh DAT and CTL files, counting from
// `first_dat` and `first_ctl` as a later run of a job does.
RecordingResult record_observations(const std::vector<std::string>& lines,
                                    double first_dat = 1, double first_ctl = 1) {
  TestTool t("");
  std::string raw;
  for (const std::string& line : lines) raw += line + "\r\n";
  t.put_file("RAW", raw + "0=99 1=0 \r\n");
  TextFile raw_file = TextFile::open_path(t.dir() / "RAW", TextFile::Mode::input);
  RandomFile dat = RandomFile::open_path(t.dir() / "J.DAT", kDatRecordLength);
  RandomFile ctl = RandomFile::open_path(t.dir() / "J.CTL", kCtlRecordLength);
  RecordingResult result;
  ReaderRun& run = result.run;
  run.next_dat_record = run.run_first_record = first_dat;
  run.station_first_record = run.station_end_record = first_dat;
  run.next_ctl_record = first_ctl;
  ListingDevice listing(t.tool(), true);
  ControlRecord control;
  CurrentObservation current;
  ObservationRecorder handlers(run, control, dat, ctl, listing);
  read_raw_records(raw_file, current, handlers);
  for (double k = first_ctl; k < run.next_ctl_record; ++k)
    result.ctl.push_back(fields_of(read_record<ControlRecord>(ctl, k)));
  result.dat_records = dat.record_count() - static_cast<std::uint64_t>(first_dat - 1);
  return result;
}

TEST(ObservationRecorder, StationBookkeeping) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> ctl;
  };
  const std::string obs = "4=1 8=90 9=10 ";
  const Case cases[] = {
      {"no 2= item: one record of blanks at the end", {}, {"|| 1| 0||||"}},
      {"one RO names it in both slots",
       {"2=S1 3=1.5 62=A 21=10.3 ", obs},
       {"S1| 1.5| 1| 1|A| 10.30000|A| 10.30000"}},
      {"a second RO fills the second slot",
       {"2=S1 62=A 21=10.3 ", "5=B 4=10 7=20.1 ", obs},
       {"S1|| 1| 1|A| 10.30000|B| 20.10000"}},
      {"a third RO starts over in both slots",
       {"2=S1 62=A 21=10.3 ", "5=B 4=10 7=20.1 ", "5=C 4=10 7=30 ", obs},
       {"S1|| 1| 1|C| 30.00000|C| 30.00000"}},
      {"an observation between two ROs makes the second fill both",
       {"2=S1 62=A 21=10.3 ", obs, "5=B 4=10 7=20.1 ", obs},
       {"S1|| 1| 2|B| 20.10000|B| 20.10000"}},
      {"unset fields repeat the previous station's; a station without observations",
       {"2=S1 3=1.5 62=A 21=10.3 ", obs, obs, "2=S2 9=0 ", "2=S3 3=1.6 ", obs},
       {"S1| 1.5| 1| 2|A| 10.30000|A| 10.30000", "S2| 1.5| 3| 0|A| 10.30000|A| 10.30000",
        "S3| 1.6| 3| 1|A| 10.30000|A| 10.30000"}},
      {"observations before the first station count to it",
       {obs, "2=S1 9=0 ", obs},
       {"S1|| 1| 2||||"}},
      {"a long station name is cut to 10 characters",
       {"2=ABCDEFGHIJKL ", obs},
       {"ABCDEFGHIJ|| 1| 1||||"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record_observations(c.lines).ctl, c.ctl) << c.what;
  }
}

TEST(ObservationRecorder, LaterRunCountsOnFromTheJobsRecords) {
  const RecordingResult r =
      record_observations({"2=S1 ", "4=1 8=90 9=10 ", "9=11 ", "2=S2 9=0 ", "9=12 "}, 7, 3);
  EXPECT_EQ(r.ctl, (std::vector<std::string>{"S1|| 7| 2||||", "S2|| 9| 1||||"}));
  EXPECT_EQ(r.dat_records, 3u);
  EXPECT_EQ(r.run.next_dat_record, 10);
  EXPECT_EQ(r.run.next_ctl_record, 5);
  EXPECT_EQ(r.run.stations_started, 2);
}

// An STN file of the given points in a fresh directory.
void put_stn(const TestTool& t, const std::vector<StationCoordinates>& points) {
  RandomFile stn = RandomFile::open_path(t.dir() / "P.STN", kStnRecordLength);
  double j = 1;
  for (const StationCoordinates& p : points) write_record(stn, j++, p);
}

ControlRecord control_of(std::string_view station, std::string_view ro1, std::string_view ro2) {
  ControlRecord c;
  c.set(Field::station_name, station);
  c.set(Field::ro1_name, ro1);
  c.set(Field::ro2_name, ro2);
  return c;
}

TEST(StationLookup, FindsEachNameOnItsOwn) {
  struct Case {
    const char* what;
    std::vector<StationCoordinates> stn;
    ControlRecord control;
    std::vector<double> expected;  // N, E, H of the station, N, E of each RO
  };
  const StationCoordinates s1{"S1      ", 100, 200, 5};
  const StationCoordinates a{"A       ", 110, 210, 6};
  const StationCoordinates b{"B       ", 120, 220, 7};
  const Case cases[] = {
      {"station and two ROs",
       {s1, a, b},
       control_of("S1 ", "A ", "B "),
       {100, 200, 5, 110, 210, 120, 220}},
      {"second RO before the first keeps its own point",
       {b, a, s1},
       control_of("S1 ", "A ", "B "),
       {100, 200, 5, 110, 210, 120, 220}},
      {"one RO in both slots",
       {a, s1},
       control_of("S1 ", "A ", "A "),
       {100, 200, 5, 110, 210, 110, 210}},
      {"names compare without regard to case",
       {{"s1      ", 1, 2, 3}, {"a       ", 4, 5, 6}},
       control_of("S1 ", "A ", "A "),
       {1, 2, 3, 4, 5, 4, 5}},
      {"a later record replaces an earlier one",
       {s1, {"S1      ", 9, 8, 7}},
       control_of("S1 ", "X ", "Y "),
       {9, 8, 7, 0, 0, 0, 0}},
      {"a record naming the station gives nothing else",
       {s1},
       control_of("S1 ", "S1 ", "S1 "),
       {100, 200, 5, 0, 0, 0, 0}},
      {"a name of 9 characters cannot match",
       {{"ABCDEFGH", 1, 2, 3}},
       control_of("ABCDEFGHI ", "", ""),
       {0, 0, 0, 0, 0, 0, 0}},
      {"empty STN file", {}, control_of("S1 ", "A ", "B "), {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TestTool t("");
    put_stn(t, c.stn);
    RandomFile stn = RandomFile::open_path(t.dir() / "P.STN", kStnRecordLength);
    const StationPoints p = StationIndex(stn).lookup(c.control);
    EXPECT_EQ((std::vector<double>{p.station_northing, p.station_easting, p.station_height,
                                   p.ro1_northing, p.ro1_easting, p.ro2_northing, p.ro2_easting}),
              c.expected)
        << c.what;
  }
}

// The lookup as a look at every STN record in file order: the definition
// the index must keep.
StationPoints scan_lookup(const std::vector<StationCoordinates>& stn, const ControlRecord& c) {
  const std::string station = upper_case(c[Field::station_name]);
  const std::string ro1 = upper_case(c[Field::ro1_name]);
  const std::string ro2 = upper_case(c[Field::ro2_name]);
  StationPoints p;
  for (const StationCoordinates& s : stn) {
    const std::string key = upper_case(s.name) + "  ";
    if (key == station) {
      p.station_northing = s.northing;
      p.station_easting = s.easting;
      p.station_height = s.height;
      continue;
    }
    if (key == ro1) {
      p.ro1_northing = s.northing;
      p.ro1_easting = s.easting;
    }
    if (key == ro2) {
      p.ro2_northing = s.northing;
      p.ro2_easting = s.easting;
    }
  }
  return p;
}

TEST(StationLookup, IndexGivesWhatTheScanGives) {
  // Few names, in both cases, many repeats: every station, RO and slot
  // meets earlier and later records of its name, and names of 9 and 10
  // characters that no STN name matches.
  std::mt19937 random(15);
  const std::vector<std::string> names = {"S1", "s1", "A", "a", "B", "ABCDEFGH", "abcdefgh",
                                          "A1", "", "ABCDEFGHI", "X 1"};
  const auto pick = [&] { return names[random() % names.size()]; };
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<StationCoordinates> stn;
    const int records = static_cast<int>(random() % 40);
    for (int j = 0; j < records; ++j) {
      std::string name = pick().substr(0, kStnNameWidth);
      name.resize(kStnNameWidth, ' ');
      stn.push_back({name, 1.0 + j, 100.0 + j, 200.0 + j});
    }
    TestTool t("");
    put_stn(t, stn);
    RandomFile file = RandomFile::open_path(t.dir() / "P.STN", kStnRecordLength);
    const StationIndex index(file);
    for (int q = 0; q < 30; ++q) {
      const ControlRecord c = control_of(pick(), pick(), pick());
      const StationPoints want = scan_lookup(stn, c), got = index.lookup(c);
      EXPECT_EQ((std::vector<double>{got.station_northing, got.station_easting, got.station_height,
                                     got.ro1_northing, got.ro1_easting, got.ro2_northing,
                                     got.ro2_easting}),
                (std::vector<double>{want.station_northing, want.station_easting,
                                     want.station_height, want.ro1_northing, want.ro1_easting,
                                     want.ro2_northing, want.ro2_easting}))
          << "trial " << trial << ": " << fields_of(c);
    }
  }
}

ControlRecord directions(std::string_view ro1_direction, std::string_view ro2_direction) {
  ControlRecord c = control_of("S ", "A ", "B ");
  c.set(Field::ro1_direction, ro1_direction);
  c.set(Field::ro2_direction, ro2_direction);
  return c;
}

TEST(Orientation, RoDifferenceAndCorrection) {
  struct Case {
    const char* what;
    StationPoints points;
    ControlRecord control;
    const char* report;
    double ro2_distance;  // where the difference is seen
  };
  // RO A at bearing 36 52 11.6 (a 3-4-5 triangle), B at 126 52 11.6.
  const StationPoints three_four_five{1000, 1000, 50, 1040, 1030, 970, 1040};
  // A due north (bearing 360), B 20.6 seconds east of north.
  const StationPoints across_north{0, 0, 0, 100, 0, 100, 0.01};
  const Case cases[] = {
      {"five seconds off at the second RO", three_four_five, directions(" 10.30000", " 100.30050"),
       "STN   1:   RO Diff =   5.0 sec   BRG Correction =  26.22116", 50},
      {"five seconds the other way", three_four_five, directions(" 10.30000", " 100.29550"),
       "STN   1:   RO Diff =  -5.0 sec   BRG Correction =  26.22116", 50},
      // Corrected direction 359 59 59 against a bearing of 0 0 20.6: the
      // check is -21.6 seconds, not almost a full turn.
      {"a direction either side of north", across_north, directions(" 0.00000", " 359.59590"),
       "STN   1:   RO Diff = -21.6 sec   BRG Correction = 360.00000", 100.0000005},
      // Corrected direction 0 0 1 against a bearing of 359 59 39.4.
      {"the same the other way round",
       {0, 0, 0, 100, 0, 100, -0.01},
       directions(" 0.00000", " 0.00010"),
       "STN   1:   RO Diff =  21.6 sec   BRG Correction = 360.00000",
       100.0000005},
  };
  for (const Case& c : cases) {
    const Orientation o = orient_on_ros(c.points, c.control);
    EXPECT_EQ(report_line(1, o), c.report) << c.what;
    EXPECT_NEAR(o.ro2_distance, c.ro2_distance, 1e-9) << c.what;
  }
}

}  // namespace
}  // namespace survey
