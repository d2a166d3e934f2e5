#include "reduce/quenzia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/job_files.h"
#include "common/number_text.h"
#include "platform/tool_error.h"
#include "tests/support/job_fixtures.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;

using testing::neh_bytes;

// PCOD.TXT with entry i holding "D<i>".
std::string code_table_file(int items = 60) {
  return testing::code_table_text(testing::numbered_code_table('D'), items);
}

struct StationFixture {
  const char* name;
  double northing, easting, height, pd, correction, first, count;
};

FrdRecord frd_record(const StationFixture& s) {
  double correction = s.correction;
  std::string correction_text;
  format_dms_text(correction, correction_text);
  return {s.name,
          number_text(s.northing),
          number_text(s.easting),
          number_text(s.height),
          correction_text,
          number_text(s.first).substr(0, 8),
          number_text(s.count).substr(0, 8),
          number_text(s.pd)};
}

void write_job(const TestTool& t, const std::string& base,
               const std::vector<StationFixture>& stations,
               const std::vector<Observation>& observations) {
  RandomFile dat = RandomFile::open_path(t.dir() / (base + ".DAT"), kDatRecordLength);
  for (std::size_t i = 0; i < observations.size(); ++i)
    write_record(dat, static_cast<double>(i + 1), observations[i]);
  RandomFile frd = RandomFile::open_path(t.dir() / (base + ".FRD"), kFrdRecordLength);
  for (std::size_t i = 0; i < stations.size(); ++i)
    write_record(frd, static_cast<double>(i + 1), frd_record(stations[i]));
}

// A job of three stations. Station 1 reduces the worked example and closes
// its line; DAT record 4 belongs to no station; station 2 leaves a line
// open; station 3 starts with the line closed again; station 4 has no
// points.
const std::vector<StationFixture> kStations = {
    {"ST1       ", 1000, 2000, 100, 105.5, 10, 1, 3},
    {"ST2       ", 500, 600, 10, 11.5, 0, 5, 2},
    {"ST3       ", 800, 900, 20, 21.5, 0, 7, 1},
    {"ST4       ", 800, 900, 20, 21.5, 0, 8, 0},
};
const std::vector<Observation> kObservations = {
    {80, 90, 100, 1.5, 123},  // N 1000, E 2100, H 104, special, starts line 23
    {170, 90, 50, 0, 24},     // N 950, E 2000, H 105.5, continues
    {260, 90, 20, 0.5, 20},   // N 1000, E 1980, H 105, ends the line as code 24
    {0, 90, 10, 0, 1},        // no station reads it
    {0, 90, 10, 1.5, 7},      // N 510, E 600, H 10, starts line 7
    {90, 90, 10, 0, 8},       // N 500, E 610, H 11.5, continues; still open
    {180, 90, 10, 0, 30},     // N 790, E 900, H 21.5, no line open: code 30
};

// The NEH records the job gives, from point 1.
const std::vector<NehRecord> kJobRecords = {
    {-1000, -2100, 230104}, {950, 2000, 240105.5}, {-1000, 1980, 240105},
    {-510, 600, 70010},     {500, 610, 80011.5},   {790, 900, 300021.5},
};

// The stream transcript as lines, from the first line that starts with
// `from`; a free-bytes line (its number varies) becomes "<n> Bytes free".
std::vector<std::string> lines_from(const TestTool& t, std::string_view from) {
  std::vector<std::string> lines;
  std::istringstream in(t.stream());
  std::string line;
  bool started = false;
  while (std::getline(in, line)) {
    if (!started && line.rfind(from, 0) != 0) continue;
    started = true;
    const bool free_line = line.size() > 12 && line[0] == ' ' && line.ends_with(" Bytes free") &&
                           line.find_first_not_of("0123456789", 1) == line.size() - 11;
    lines.push_back(free_line ? "<n> Bytes free" : line);
  }
  return lines;
}

constexpr const char* kDatCell = "JOB     .DAT      ";
constexpr const char* kHeading = "P.NO.   NORTHING     EASTING        HEIGHT      DESCRIP.";

// The screen from the printer question to the first point number.
std::vector<std::string> opening_lines(const std::string& printer_answer) {
  return {"Are You sure printer is ON LINE ? (Y/N)=? " + printer_answer,
          "FILE INFORMATION",
          "",
          "Name of Coordinate File=OUT",
          "Name of  DAT File=JOB",
          "",
          kDatCell,
          "<n> Bytes free",
          "1st P. of Coord. Fl.= 1 "};
}

// Station 1's START line and point lines, on either device.
const std::vector<std::string> kStation1Points = {
    "START D16",
    "   1      1000.000      2100.000     104.000      D16*          ",
    "   2       950.000      2000.000     105.500      D17           ",
    "   3      1000.000      1980.000     105.000      D17           ",
};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(Quenzia, ListsOnTheScreenAndAppendsTheNehFile) {
  TestTool t("x\nOUT\nJOB\n");
  t.put_file("PCOD.TXT", code_table_file());
  write_job(t, "JOB", kStations, kObservations);
  EXPECT_EQ(run_quenzia(t.tool()), 0);
  const std::vector<std::string> expected =
      joined({opening_lines(""),
              {"", kHeading},
              kStation1Points,
              {"ENDD17", "", "", kHeading, "START D8",
               "   4       510.000       600.000      10.000      D8            ",
               "   5       500.000       610.000      11.500      D9            ", "", kHeading,
               "   6       790.000       900.000      21.500      D19           ", "", kHeading, "",
               "[ Reduction Completed ]"}});
  EXPECT_EQ(lines_from(t, "Are You sure"), expected);
  EXPECT_EQ(t.file("OUT.NEH"), neh_bytes(kJobRecords));
  EXPECT_TRUE(t.printer().lines.empty());
  EXPECT_EQ(t.clock().waited, 2);
}

// An FRD file that describes fewer stations than the job's CTL file holds
// (a raw reader stopped before its end) is said so, and only "Y" goes on;
// any other answer ends the run before the NEH file is opened.
TEST(Quenzia, FrdDescribingFewerStationsThanTheCtlAsksBeforeAnythingIsWritten) {
  struct Case {
    int ctl_records;  // -1: no CTL file
    const char* answer;
    bool asked;
    bool goes_on;
  };
  const Case cases[] = {
      {5, "Y", true, true},    {5, "y", true, true},   {5, "N", true, false},
      {5, "", true, false},    {5, "yes", true, false}, {4, "", false, true},
      {3, "", false, true},    {-1, "", false, true},
  };
  const std::string told =
      "JOB.FRD describes 4 of the 5 stations of JOB.CTL: read the raw file again to orient them "
      "all";
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.ctl_records) + " \"" + c.answer + "\"";
    TestTool t(std::string("x\nOUT\nJOB\n") + c.answer + "\n");
    t.put_file("PCOD.TXT", code_table_file());
    write_job(t, "JOB", kStations, kObservations);
    if (c.ctl_records >= 0)
      t.put_file("JOB.CTL", std::string(c.ctl_records * kCtlRecordLength, ' '));
    EXPECT_EQ(run_quenzia(t.tool()), 0) << what;
    const std::vector<std::string> lines = lines_from(t, "JOB.FRD describes");
    if (c.asked) {
      // The message wraps after column 80, as the screen shows it.
      const std::vector<std::string> asked = {told.substr(0, 80), told.substr(80),
                                              std::string("Go on (Y/N)=? ") + c.answer};
      ASSERT_GE(lines.size(), 3u) << what << "\n" << t.stream();
      EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), asked) << what;
    } else {
      EXPECT_TRUE(lines.empty()) << what << "\n" << t.stream();
    }
    if (c.goes_on) {
      EXPECT_EQ(t.file("OUT.NEH"), neh_bytes(kJobRecords)) << what;
      EXPECT_NE(t.stream().find("[ Reduction Completed ]"), std::string::npos) << what;
    } else {
      EXPECT_FALSE(t.has_file("OUT.NEH")) << what;
      EXPECT_EQ(lines.size(), 3u) << what << "\n" << t.stream();
    }
  }
}

TEST(Quenzia, PrinterModeListsOnThePrinter) {
  TestTool t("xy\nOUT\nJOB\n");
  t.put_file("PCOD.TXT", code_table_file());
  write_job(t, "JOB", {kStations[0], kStations[3]}, kObservations);
  EXPECT_EQ(run_quenzia(t.tool()), 0);
  const std::vector<std::string> station1_blocks = {
      "FILE INFORMATION:",
      "",
      "Name of NEH File= OUT.NEH",
      "Name of DAT File= JOB.DAT",
      "Read DAT File from Pt.No=      1",
      "   First Pt. of NEH File=      1",
      "",
      "STATION DATA:",
      "                 Stn Name= ST1       ",
      "               Stn Height=  100.000",
      "             N of Station=     1000.000",
      "             E of Station=     2000.000",
      "        Ht. of Instrument=    5.500",
      "                       PD=  105.500",
      "          Brg. Correction=    10.00000",
      " Number of pts in Station=      3",
      "",
  };
  const std::vector<std::string> station4_blocks = {
      "FILE INFORMATION:",
      "",
      "Name of NEH File= OUT.NEH",
      "Name of DAT File= JOB.DAT",
      "Read DAT File from Pt.No=      8",
      "   First Pt. of NEH File=      4",
      "",
      "STATION DATA:",
      "                 Stn Name= ST4       ",
      "               Stn Height=   20.000",
      "             N of Station=      800.000",
      "             E of Station=      900.000",
      "        Ht. of Instrument=    1.500",
      "                       PD=   21.500",
      "          Brg. Correction=     0.00000",
      " Number of pts in Station=      0",
      "",
  };
  const std::vector<std::string> printed = joined({station1_blocks,
                                                   {kHeading},
                                                   kStation1Points,
                                                   {"END D17"},
                                                   station4_blocks,
                                                   {kHeading, "[ Reduction Completed ]"}});
  EXPECT_EQ(t.printer().lines, printed);
  EXPECT_TRUE(t.printer().finished);
  // The screen keeps the prompts, the check, the first point number, one
  // empty line per station and after each END line, and the closing one.
  EXPECT_EQ(lines_from(t, "Are You sure"), joined({opening_lines("y"), {"", "", "", ""}}));
  EXPECT_EQ(t.file("OUT.NEH"), neh_bytes({kJobRecords[0], kJobRecords[1], kJobRecords[2]}));
}

TEST(Quenzia, ASecondRunAppendsAfterTheFirst) {
  TestTool first("x\nOUT\nJOB\n");
  first.put_file("PCOD.TXT", code_table_file());
  write_job(first, "JOB", kStations, kObservations);
  ASSERT_EQ(run_quenzia(first.tool()), 0);
  // Run again in the same directory.
  TestTool second("x\nOUT\nJOB\n");
  for (const char* name : {"PCOD.TXT", "JOB.DAT", "JOB.FRD", "OUT.NEH"})
    second.put_file(name, first.file(name));
  ASSERT_EQ(run_quenzia(second.tool()), 0);
  EXPECT_EQ(second.file("OUT.NEH"), neh_bytes(kJobRecords) + neh_bytes(kJobRecords));
  const std::vector<std::string> got = lines_from(second, "1st P.");
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got[0], "1st P. of Coord. Fl.= 7 ");
  EXPECT_EQ(got[4].substr(0, 4), "   7");
}

TEST(Quenzia, AMissingDatFileAsksForBothNamesAgain) {
  // An FRD file beside no DAT file is not enough.
  TestTool t("x\nFIRST\nNOPE\nOUT\nJOB\n");
  t.put_file("PCOD.TXT", code_table_file());
  t.put_file("NOPE.FRD", t.file("PCOD.TXT"));
  write_job(t, "JOB", {kStations[0]}, kObservations);
  EXPECT_EQ(run_quenzia(t.tool()), 0);
  const std::vector<std::string> got = lines_from(t, "Name of Coordinate");
  const std::vector<std::string> expected = {
      "Name of Coordinate File=FIRST",
      "Name of  DAT File=NOPE",
      "",
      " File not found.....Check then rerun !!!",
      "Name of Coordinate File=OUT",
      "Name of  DAT File=JOB",
      "",
      kDatCell,
      "<n> Bytes free",
      "1st P. of Coord. Fl.= 1 ",
  };
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + expected.size()), expected);
  // Nothing of the first names was opened.
  EXPECT_FALSE(t.has_file("FIRST.NEH"));
  EXPECT_FALSE(t.has_file("NOPE.DAT"));
  EXPECT_EQ(t.file("OUT.NEH").size(), 3u * kNehRecordLength);
}

TEST(Quenzia, NoFrdFileEndsAfterTheNehFileIsOpened) {
  TestTool t("x\nOUT\nJOB\n");
  t.put_file("PCOD.TXT", code_table_file());
  write_job(t, "JOB", {}, kObservations);
  std::filesystem::remove(t.dir() / "JOB.FRD");
  EXPECT_EQ(run_quenzia(t.tool()), 0);
  const std::vector<std::string> tail = lines_from(t, kDatCell);
  ASSERT_EQ(tail.size(), 3u);
  EXPECT_EQ(tail[2], "FRD and DAT Files must in same Path");
  EXPECT_EQ(t.clock().waited, 2);
  EXPECT_EQ(t.file("OUT.NEH"), "");
  EXPECT_EQ(t.file("JOB.FRD"), "");
}

TEST(Quenzia, ACodeTableMissingOrShortStopsBeforeAnyName) {
  for (int items : {-1, 59}) {
    TestTool t("x\n\nOUT\nJOB\n");
    if (items >= 0) t.put_file("PCOD.TXT", code_table_file(items));
    write_job(t, "JOB", kStations, kObservations);
    const int expected = items < 0 ? err::kFileNotFound : err::kInputPastEnd;
    EXPECT_EQ(run_quenzia(t.tool()), expected) << "items " << items;
    EXPECT_EQ(t.stream().find("Name of"), std::string::npos) << "items " << items;
    const std::vector<std::string> got = lines_from(t, "Error");
    ASSERT_GE(got.size(), 2u) << "items " << items;
    const std::string stop = "Error " + std::to_string(expected) + "  at pgm-ctr: ";
    EXPECT_EQ(got[0].substr(0, stop.size()), stop);
    std::string words;  // wrapped at column 80
    for (std::size_t i = 1; i < got.size(); ++i) words += got[i];
    const std::string path = (std::filesystem::current_path() / "PCOD.TXT").string();
    EXPECT_EQ(words, items < 0 ? "PCOD.TXT: no such file in this folder (" + path + ")"
                               : "PCOD.TXT: the file ends before the data it should hold (" +
                                     path + ")");
    EXPECT_FALSE(t.has_file("OUT.NEH"));
  }
}

// Jobs the reduction must not take at their word: observations past the
// end of the DAT file, a point off the positive grid, counts that are no
// whole number, a coordinate file past 4000 points.

TEST(Quenzia, ObservationsPastTheEndOfTheDatFileAreNotInvented) {
  TestTool t("x\nOUT\nJOB\n");
  t.put_file("PCOD.TXT", code_table_file());
  // Station 1 wants 3 records from record 2; the file has 3 records.
  write_job(t, "JOB", {{"ST1       ", 1000, 2000, 10, 11.5, 0, 2, 3}},
            {kObservations[0], kObservations[4], kObservations[5]});
  EXPECT_EQ(run_quenzia(t.tool()), 0);
  const std::vector<std::string> got = lines_from(t, "P.NO.");
  const std::vector<std::string> expected = {
      kHeading,
      "START D8",
      "   1      1010.000      2000.000      10.000      D8            ",
      "   2      1000.000      2010.000      11.500      D9            ",
      "Station 1 (ST1       ): 1 Pts. missing, DAT File ends at Pt.No 3",
      "",
      "[ Reduction Completed ]",
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(t.file("OUT.NEH").size(), 2u * kNehRecordLength);
}

TEST(Quenzia, APointOffThePositiveGridIsListedAndNotStored) {
  TestTool t("xy\nOUT\nJOB\n");
  t.put_file("PCOD.TXT", code_table_file());
  // From N 5, E 5: due west 10 gives easting -5; due south 5 gives
  // northing 0; due north is on the grid.
  write_job(t, "JOB", {{"ST1       ", 5, 5, 0, 1, 0, 1, 3}},
            {{270, 90, 10, 0, 11}, {180, 90, 5, 0, 12}, {0, 90, 10, 0, 13}});
  EXPECT_EQ(run_quenzia(t.tool()), 0);
  const std::vector<std::string>& p = t.printer().lines;
  const std::vector<std::string> listed(p.end() - 5, p.end());
  const std::vector<std::string> expected = {
      "DAT Pt.No= 1 lies outside the positive grid, not stored",
      "DAT Pt.No= 2 lies outside the positive grid, not stored",
      "START D10",
      "   1        15.000         5.000       1.000      D10           ",
      "[ Reduction Completed ]",
  };
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(t.file("OUT.NEH"), neh_bytes({{-15, 5, 130001}}));
}

TEST(Quenzia, PointCountsAreWholeAndAPartRecordIsNoStation) {
  TestTool t("x\nOUT\nJOB\n");
  t.put_file("PCOD.TXT", code_table_file());
  write_job(t, "JOB",
            {{"ST1       ", 1000, 2000, 100, 105.5, 10, 1, 1.6},
             {"ST2       ", 1000, 2000, 100, 105.5, 10, 1, -3}},
            kObservations);
  // A damaged FRD file: half a third record.
  t.put_file("JOB.FRD", t.file("JOB.FRD") + std::string(40, ' '));
  EXPECT_EQ(run_quenzia(t.tool()), 0);
  EXPECT_EQ(t.file("OUT.NEH"), neh_bytes({kJobRecords[0], kJobRecords[1]}));
  const std::string& s = t.stream();
  std::size_t headings = 0;
  for (std::size_t at = s.find("P.NO."); at != std::string::npos; at = s.find("P.NO.", at + 1))
    ++headings;
  EXPECT_EQ(headings, 2u);
}

TEST(Quenzia, AFullNehFileIsAppendedBeyondFourThousand) {
  for (int filled : {3999, 4000, 4005}) {
    TestTool t("x\nOUT\nJOB\n");
    t.put_file("PCOD.TXT", code_table_file());
    write_job(t, "JOB", {kStations[2]}, kObservations);
    const std::string old = neh_bytes(std::vector<NehRecord>(filled, {1, 2, 3}));
    t.put_file("OUT.NEH", old);
    EXPECT_EQ(run_quenzia(t.tool()), 0) << filled;
    EXPECT_EQ(t.file("OUT.NEH"), old + neh_bytes({kJobRecords[5]})) << filled;
    EXPECT_EQ(lines_from(t, "1st P.").at(0),
              "1st P. of Coord. Fl.= " + std::to_string(filled + 1) + " ");
  }
}

TEST(Quenzia, AnNehFileThatCannotBeCreatedStopsAndLosesNothing) {
  TestTool t("x\nR:\\OUT\nJOB\n");
  t.put_file("PCOD.TXT", code_table_file());
  write_job(t, "JOB", kStations, kObservations);
  const std::string dat = t.file("JOB.DAT");
  const std::string frd = t.file("JOB.FRD");
  // Drive R: is a directory nobody may create files in (even root).
  const DosNames names([&](const std::string& name) -> std::optional<std::string> {
    if (name == "SURVEY_DRIVE_C") return t.dir().string();
    if (name == "SURVEY_DRIVE_R") return "/sys";
    return std::nullopt;
  });
  Tool tool{t.console(), t.printer(), names, t.clock()};
  EXPECT_EQ(run_quenzia(tool), err::kPathFileAccessError);
  EXPECT_EQ(t.file("JOB.DAT"), dat);
  EXPECT_EQ(t.file("JOB.FRD"), frd);
  EXPECT_FALSE(std::filesystem::exists("/sys/OUT.NEH"));
}

TEST(Quenzia, AWildcardNameIsListedButNotOpened) {
  TestTool t("x\nOUT\nJ?B\n");
  t.put_file("PCOD.TXT", code_table_file());
  write_job(t, "JOB", kStations, kObservations);
  EXPECT_EQ(run_quenzia(t.tool()), err::kBadFileName);
  // The cell, free bytes, the error stop and its words.
  const std::vector<std::string> lines = lines_from(t, kDatCell);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], "J?B.FRD: a name with * or ? names no one file");
  EXPECT_FALSE(t.has_file("J?B.DAT"));
  EXPECT_FALSE(t.has_file("J?B.FRD"));
}

}  // namespace
}  // namespace survey
