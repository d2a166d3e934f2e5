#include "rawread/forlundi.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/job_files.h"
#include "common/random_file.h"
#include "common/text.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;
using Lines = std::vector<std::string>;

// The stream after the gate text: the tool's own dialogue and listing.
std::string after_gate(const TestTool& t) {
  const std::string gate = "( Q ) to Exit\n";
  const std::size_t at = t.stream().find(gate);
  return at == std::string::npos ? "" : t.stream().substr(at + gate.size());
}

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string raw_lines(const Lines& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string dat_record(double horizontal, double zenith, double slope, double target, double code) {
  return encode(Observation{horizontal, zenith, slope, target, code});
}

std::string padded(std::string_view text, std::size_t width) { return pad_right(text, width); }

std::string replaced_once(std::string text, std::string_view from, std::string_view to) {
  return text.replace(text.find(from), from.size(), to);
}

std::string ctl_record(const Lines& fields) {
  ControlRecord c;
  for (int f = 0; f < ControlRecord::kFieldCount; ++f)
    c.set(static_cast<ControlRecord::Field>(f), fields[static_cast<std::size_t>(f)]);
  return encode(c);
}

std::string frd_record(const Lines& f) {
  return encode(FrdRecord{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
}

void put_stn(const TestTool& t, std::string_view name,
             const std::vector<StationCoordinates>& points) {
  RandomFile stn = RandomFile::open_path(t.dir() / name, kStnRecordLength);
  double j = 1;
  for (const StationCoordinates& p : points) write_record(stn, j++, p);
}

// A job of two stations read in two runs. STN1 sights RO1 (a 3-4-5 triangle
// north-east, bearing 36 52 11.6) and RO2 (south-east, 126 52 11.6) with
// the second RO five seconds off; STN2 sights only RO3. The STN file holds
// the second RO before the first.
const Lines kRaw1 = {
    "2=STN1 3=1.52 62=RO1 21=10.3000 ",
    "5=RO2 4=10 7=100.3005 ",
    "5=101 4=1 6=1.500 7=45.3020 8=90.0000 9=50.123 ",
    "5=102 4=2 7=100.1000 8=89.3000 9=20.5 ",
};
const Lines kRaw2 = {
    "2=STN2 3=1.4 5=RO3 4=10 7=0.0000 ",
    "5=201 4=3 6=2.0 7=200.0000 8=95.0000 9=33.3 ",
};
const std::vector<StationCoordinates> kKnownPoints = {
    {"RO2", 970, 1040, 0},       {"STN1", 1000, 1000, 50}, {"RO1", 1040, 1030, 0},
    {"STN2", 2000, 2000, 60.25}, {"RO3", 2040, 2030, 0},
};

// Station S and its RO A.
const std::vector<StationCoordinates> kOneStation = {{"S", 1, 1, 0}, {"A", 2, 2, 0}};

const std::string kTableLine1 = "    1       1       45.3020      90.0000      50.123     1.500";
const std::string kTableLine2 = "    2       2      100.1000      89.3000      20.500     1.500";
// The listing of the raw records of kRaw1.
const Lines kListing1 = {
    "Stn=STN1 ",
    "Instrument Ht= 1.52 ",
    "RO Stn=RO1  Obs Dir.= 10.3  Code= 10 ",
    "RO Stn=RO2  Obs Dir.= 100.3005  Code= 10 ",
    "P.No.    CODE      H.A.        V.A.         S.DIST      SIG.HT",
    kTableLine1,
    kTableLine2,
};
const std::string kReport1 = "STN   1:   RO Diff =   5.0 sec   BRG Correction =  26.22116";

const std::string kCtl1 =
    ctl_record({"STN1 ", " 1.52", " 1", " 2", "RO1 ", " 10.30000", "RO2 ", " 100.30050"});
const std::string kCtl2 =
    ctl_record({"STN2 ", " 1.4", " 3", " 1", "RO3 ", " 0.00000", "RO3 ", " 0.00000"});
const std::string kFrd1 =
    frd_record({"STN1 ", " 1000", " 1000", " 50", " 26.22116", " 1", " 2", " 51.52"});
const std::string kFrd2 =
    frd_record({"STN2 ", " 2000", " 2000", " 60.25", " 36.52116", " 3", " 1", " 61.65"});

TEST(Forlundi, JobReadInTwoRuns) {
  TestTool first("xn\nRAW1\nJOB\nPTS\n");
  first.put_file("RAW1", raw_lines(kRaw1));
  put_stn(first, "PTS.STN", kKnownPoints);
  ASSERT_EQ(run_forlundi(first.tool()), 0) << first.stream();

  const Lines dialogue = {
      "Are You sure Printer is ON LINE ? (Y/N)=? n",
      "",
      "Raw Data File name=? RAW1",
      "Raw Data File Name=RAW1",
      "DAT File Name=? JOB",
      "DAT File name=JOB.DAT",
      "STN File Name=? PTS",
      "1st Point= 1 ",
      "",
  };
  const Lines end = {"", "[ Data record successful ]", kReport1, "End of Program FORLUNDI"};
  EXPECT_EQ(after_gate(first), joined(concat({dialogue, kListing1, end})));
  EXPECT_TRUE(first.printer().lines.empty());
  EXPECT_EQ(first.clock().waited, 2);
  EXPECT_EQ(first.file("RAW1"), raw_lines(kRaw1) + "0=99 1=0 \r\n");
  const std::string dat1 =
      dat_record(45.302, 90, 50.123, 1.5, 1) + dat_record(100.1, 89.3, 20.5, 1.5, 2);
  EXPECT_EQ(first.file("JOB.DAT"), dat1);
  EXPECT_EQ(first.file("JOB.CTL"), kCtl1);
  EXPECT_EQ(first.file("JOB.FRD"), kFrd1);

  // The second run, on the same job, in the same directory.
  TestTool second("xn\nRAW2\nJOB\nPTS\n");
  second.put_file("RAW2", raw_lines(kRaw2));
  second.put_file("JOB.DAT", dat1);
  second.put_file("JOB.CTL", kCtl1);
  second.put_file("JOB.FRD", kFrd1);
  put_stn(second, "PTS.STN", kKnownPoints);
  ASSERT_EQ(run_forlundi(second.tool()), 0) << second.stream();
  EXPECT_NE(after_gate(second).find("1st Point= 3 \n"), std::string::npos) << second.stream();
  EXPECT_NE(after_gate(second).find(
                kReport1 + "\nSTN   2:   RO Diff =   0.0 sec   BRG Correction =  36.52116\n"),
            std::string::npos)
      << second.stream();
  EXPECT_EQ(second.file("JOB.DAT"), dat1 + dat_record(200, 95, 33.3, 2, 3));
  EXPECT_EQ(second.file("JOB.CTL"), kCtl1 + kCtl2);
  EXPECT_EQ(second.file("JOB.FRD"), kFrd1 + kFrd2);
}

TEST(Forlundi, PrinterTakesTheListingScreenKeepsTheDialogue) {
  TestTool t("xY\nRAW1\nJOB\nPTS\n");
  t.put_file("RAW1", raw_lines(kRaw1));
  put_stn(t, "PTS.STN", kKnownPoints);
  ASSERT_EQ(run_forlundi(t.tool()), 0) << t.stream();
  EXPECT_EQ(t.printer().lines,
            concat({{"Raw Data File Name=RAW1", "DAT File name=JOB.DAT", "1st Point= 1 "},
                    kListing1,
                    {"[ Data record successful ]", kReport1, "End of Program FORLUNDI"}}));
  EXPECT_TRUE(t.printer().finished);
  EXPECT_EQ(after_gate(t), joined({
                               "Are You sure Printer is ON LINE ? (Y/N)=? Y",
                               "",
                               "Raw Data File name=? RAW1",
                               "DAT File Name=? JOB",
                               "STN File Name=? PTS",
                               "",
                               "",
                               kReport1,
                           }));
  EXPECT_EQ(t.file("JOB.FRD"), kFrd1);
}

TEST(Forlundi, OnlyYOrLowerYTurnsThePrinterOn) {
  for (const char* answer : {"yes", "Y ", "", "n", "y"}) {
    TestTool t(std::string("x") + answer + "\nRAW1\nJOB\nPTS\n");
    put_stn(t, "PTS.STN", kOneStation);
    t.put_file("RAW1", "2=S 62=A 21=0 \r\n");
    ASSERT_EQ(run_forlundi(t.tool()), 0) << answer << "\n" << t.stream();
    EXPECT_EQ(t.printer().lines.empty(), std::string(answer) != "y") << '"' << answer << '"';
  }
}

TEST(Forlundi, HeadingBeforeEveryTwentiethObservation) {
  Lines raw = {"2=S 3=1.5 62=A 21=0 "};
  for (int i = 1; i <= 45; ++i) raw.push_back("4=1 7=1 8=90 9=" + std::to_string(i) + " ");
  TestTool t("xy\nRAW\nJOB\nPTS\n");
  t.put_file("RAW", raw_lines(raw));
  put_stn(t, "PTS.STN", kOneStation);
  ASSERT_EQ(run_forlundi(t.tool()), 0) << t.stream();
  const Lines& lines = t.printer().lines;
  std::vector<std::size_t> headings;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("P.No.")) headings.push_back(i);
  }
  // Three echo lines, the station, height and RO lines, then the table.
  EXPECT_EQ(headings, (std::vector<std::size_t>{6, 27, 48}));
  ASSERT_EQ(lines.size(), 6 + 3 + 45 + 3u);
  EXPECT_EQ(lines[7].substr(0, 5), "    1");
  EXPECT_EQ(lines[28].substr(0, 5), "   21");
  EXPECT_EQ(lines[53].substr(0, 5), "   45");
  EXPECT_EQ(t.file("JOB.DAT").size(), 45 * 40u);
}

TEST(Forlundi, AsksForWhatTheStnFileLacks) {
  // STN1 is there but with a northing or easting that is 0 or no number
  // (damaged bytes); RO1 is missing; there is no RO2.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> unusable[] = {{0, 1000}, {1000, 0}, {nan, 1000}, {1000, -inf}};
  for (const auto& [northing, easting] : unusable) {
    TestTool t("xn\nRAW1\nJOB\nPTS\n1000\n1000\n50\n1040\n1030\n970\n1040\n");
    t.put_file("RAW1", raw_lines(kRaw1));
    put_stn(t, "PTS.STN", {{"STN1", northing, easting, 12}});
    ASSERT_EQ(run_forlundi(t.tool()), 0) << t.stream();
    const std::string tail = "[ Data record successful ]\n";
    const std::string screen = after_gate(t);
    EXPECT_EQ(
        screen.substr(screen.find(tail) + tail.size()),
        joined({"", "\aSTN1       Not Found", "N=? 1000", "E=? 1000", "H=? 50", "",
                "\aRO1        Not Found", "N=? 1040", "E=? 1030", "", "\aRO2        Not Found",
                "N=? 970", "E=? 1040", kReport1, "End of Program FORLUNDI"}))
        << "STN1 at " << northing << ", " << easting;
    EXPECT_EQ(t.file("JOB.FRD"), kFrd1) << "STN1 at " << northing << ", " << easting;
  }
}

// A missing STN file is most often a mistyped name: the run says so and
// asks before any file of the job is opened. Only Y goes on, with an empty
// STN file and every name asked for.
TEST(Forlundi, MissingStnFileIsAQuestion) {
  for (const char* answer : {"N", "", "yes", "y", "Y"}) {
    SCOPED_TRACE(std::string("answer \"") + answer + "\"");
    TestTool t(std::string("xn\nRAW1\nJOB\nMILCTL\n") + answer + "\n1\n2\n\n3\n4\n3\n4\n");
    t.put_file("RAW1", "2=S 62=A 21=0 \r\n");
    ASSERT_EQ(run_forlundi(t.tool()), 0) << t.stream();
    const std::string screen = after_gate(t);
    const std::string question =
        "STN File Name=? MILCTL\nMILCTL.STN: no such file in this folder (" +
        (t.dir() / "MILCTL.STN").string() + ")\nGo on with no known points (Y/N)=? " + answer +
        "\n";
    EXPECT_NE(screen.find(question), std::string::npos) << screen;
    const bool goes_on = std::string(answer) == "y" || std::string(answer) == "Y";
    for (const char* name : {"MILCTL.STN", "JOB.DAT", "JOB.CTL", "JOB.FRD"})
      EXPECT_EQ(t.has_file(name), goes_on) << name;
    if (!goes_on) {
      EXPECT_TRUE(screen.ends_with(question)) << screen;
      continue;
    }
    EXPECT_EQ(t.file("MILCTL.STN"), "");
    EXPECT_NE(screen.find("\aS          Not Found\nN=? 1\nE=? 2\nH=? \n"), std::string::npos)
        << screen;
    EXPECT_EQ(t.file("JOB.FRD").substr(0, 44),
              padded("S", 10) + padded(" 1", 12) + padded(" 2", 12) + padded(" 0", 10));
  }
}

// Damaged or unusual raw files: the run ends normally and keeps every
// observation it could read.
TEST(Forlundi, RawFilesThatEndOddly) {
  struct Case {
    const char* what;
    std::string raw;
    std::string ctl_count;  // point count of the one station
  };
  const std::string station = "2=S 3=1.5 62=A 21=0 \r\n";
  std::string long_record = "4=1 7=1 8=90 ";
  long_record += std::string(255 - long_record.size(), 'x') + "9=50 ";
  const Case cases[] = {
      {"last line without a line end", station + "4=1 8=90 9=10 ", " 1"},
      {"last line ended by LF", station + "4=1 8=90 9=10\n", " 1"},
      {"every line ended by LF", "2=S 3=1.5 62=A 21=0 \n4=1 8=90 9=10 \n", " 1"},
      {"Ctrl-Z before the end-of-data line", station + "4=1 8=90 9=10 \r\n\x1a", " 1"},
      {"a value without its blank", station + "4=1 8=90 9=10\r\n", " 1"},
      {"a 300-character record is read as two", station + long_record + "\r\n", " 1"},
      {"an empty raw file", "", " 0"},
  };
  for (const Case& c : cases) {
    TestTool t(c.raw.empty() ? "xn\nRAW\nJOB\nPTS\n1\n1\n0\n1\n1\n1\n1\n" : "xn\nRAW\nJOB\nPTS\n");
    t.put_file("RAW", c.raw);
    put_stn(t, "PTS.STN", kOneStation);
    ASSERT_EQ(run_forlundi(t.tool()), 0) << c.what << "\n" << t.stream();
    EXPECT_EQ(t.file("JOB.CTL").substr(30, 10), padded(c.ctl_count, 10)) << c.what;
    EXPECT_EQ(t.file("JOB.DAT").size(), c.ctl_count == " 1" ? 40u : 0u) << c.what;
    EXPECT_EQ(t.file("JOB.FRD").size(), 80u) << c.what;
  }
}

// A mistyped raw file name must not leave a station with no name in the job.
TEST(Forlundi, MissingRawFileStopsBeforeAnyFileIsTouched) {
  TestTool t("xn\nNONE.RAW\nJOB\nPTS\n");
  EXPECT_EQ(run_forlundi(t.tool()), err::kFileNotFound) << t.stream();
  for (const char* name : {"NONE.RAW", "JOB.DAT", "JOB.CTL", "JOB.FRD"})
    EXPECT_FALSE(t.has_file(name)) << name;
}

// A raw file on a medium the user may not write: the raw reader cannot mark
// its end, and the error stop says so and what to do, before any job file.
TEST(Forlundi, RawFileThatMayNotBeWrittenIsExplained) {
  TestTool t("xn\nSITE.RAW\nJOB\nPTS\n");
  testing::MemoryFileSystem files("/home/ann/jobs");
  files.put("/home/ann/jobs/SITE.RAW", "2=S 3=1.5 \r\n");
  files.refuse_writes("/home/ann/jobs/SITE.RAW");
  const DosNames names(testing::drive_c_at("/home/ann/jobs"), files);
  Tool tool{t.console(), t.printer(), names, t.clock()};
  EXPECT_EQ(run_forlundi(tool), err::kPathFileAccessError);
  std::string stop = t.stream().substr(std::min(t.stream().find("Error 75"), t.stream().size()));
  std::erase(stop, '\n');  // the words wrap at column 80
  EXPECT_EQ(stop.substr(std::min(stop.find("SITE.RAW"), stop.size())),
            "SITE.RAW cannot be written, and the raw reader marks the end of every raw file it "
            "reads: copy it to a folder you can write")
      << t.stream();
  EXPECT_EQ(files.bytes("/home/ann/jobs/SITE.RAW"), "2=S 3=1.5 \r\n");
  EXPECT_FALSE(files.exists("/home/ann/jobs/JOB.DAT"));
}

TEST(Forlundi, BinaryRawFileIsReadThrough) {
  std::string raw;
  for (int round = 0; round < 4; ++round) {
    for (int b = 0; b < 256; ++b) {
      if (b != 0x1A) raw.push_back(static_cast<char>(b));
    }
  }
  TestTool t("xn\nBIN\nJOB\nPTS\nY\n1\n1\n\n1\n1\n1\n1\n");
  t.put_file("BIN", raw);
  ASSERT_EQ(run_forlundi(t.tool()), 0) << t.stream();
  EXPECT_EQ(t.file("JOB.CTL").size(), 80u);
  EXPECT_EQ(t.file("JOB.FRD").size(), 80u);
}

TEST(Forlundi, PartRecordAtTheEndIsOverwritten) {
  TestTool t("xn\nRAW\nJOB\nPTS\n");
  t.put_file("RAW", "2=S 62=A 21=0 \r\n4=1 8=90 9=10 \r\n");
  put_stn(t, "PTS.STN", kOneStation);
  const std::string dat = dat_record(1, 2, 3, 4, 5);
  const std::string ctl = ctl_record({"S ", " 1", " 1", " 1", "A ", "", "A ", ""});
  t.put_file("JOB.DAT", dat + dat.substr(0, 17));
  t.put_file("JOB.CTL", ctl + ctl.substr(0, 5));
  ASSERT_EQ(run_forlundi(t.tool()), 0) << t.stream();
  const std::string screen = after_gate(t);
  EXPECT_NE(screen.find("STN File Name=? PTS\n"
                        "JOB.CTL ends in a part-record; it is overwritten from record 2\n"
                        "JOB.DAT ends in a part-record; it is overwritten from record 2\n"
                        "1st Point= 2 \n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(t.file("JOB.DAT"), dat + dat_record(0, 90, 10, 0, 1));
  EXPECT_EQ(t.file("JOB.CTL"),
            ctl + ctl_record({"S ", "", " 2", " 1", "A ", " 0.00000", "A ", " 0.00000"}));
  EXPECT_EQ(t.file("JOB.FRD").size(), 160u);
}

TEST(Forlundi, NamesThatCannotBeOpenedStopTheRun) {
  struct Case {
    const char* what;
    const char* keys;
    int error;
    std::string raw_after;  // "" when RAW is not touched
  };
  const std::string raw = "2=S \r\n";
  const Case cases[] = {
      {"raw file in a missing directory", "xn\nNODIR\\RAW\n", 76, raw},
      {"raw name of a directory", "xn\nSUB\n", 75, raw},
      {"DAT base in a missing directory", "xn\nRAW\nNODIR\\JOB\n", 76, raw + "0=99 1=0 \r\n"},
  };
  for (const Case& c : cases) {
    TestTool t(c.keys);
    t.put_file("RAW", raw);
    std::filesystem::create_directory(t.dir() / "SUB");
    EXPECT_EQ(run_forlundi(t.tool()), c.error) << c.what << "\n" << t.stream();
    EXPECT_NE(t.stream().find("Error " + std::to_string(c.error) + "  at pgm-ctr:"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(t.file("RAW"), c.raw_after) << c.what;
    EXPECT_FALSE(t.has_file("JOB.CTL")) << c.what;
  }
}

}  // namespace
}  // namespace survey

namespace survey {
namespace {

// A value the parser reads as a number that is not wholly one stops the run
// before the raw file is marked and before any file of the job is opened,
// naming the file, the line and the item. Lines after the first end-of-data
// line and items the parser passes over are not looked at.
TEST(Forlundi, DamagedNumberInTheRawFileStopsBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::string raw;
    const char* words;  // nothing: the run goes through
  };
  const std::string station = "2=S 3=1.5 62=A 21=0 \r\n";
  const std::string obs = "5=1 4=1 6=1.5 7=10.0000 8=90.0000 9=12.5 \r\n";
  const std::string long_line = "5=1 4=1 8=90 " + std::string(250, 'x') + " 9=12.5 \r\n";
  const Case cases[] = {
      {"a decimal comma", station + obs + obs + "5=2 4=1 9=64,399 \r\n",
       "SITE.RAW line 4: 9=64,399 is not a number; correct the raw file and read it again"},
      {"a letter O for a zero", station + "5=1 4=1 8=9O.20509 9=3 \r\n",
       "SITE.RAW line 2: 8=9O.20509 is not a number; correct the raw file and read it again"},
      {"the first of two in a line", station + "4=X 7=1,5 9=3 \r\n",
       "SITE.RAW line 2: 4=X is not a number; correct the raw file and read it again"},
      {"an instrument height", "2=S 3=1.5m \r\n",
       "SITE.RAW line 1: 3=1.5m is not a number; correct the raw file and read it again"},
      {"an RO direction", "2=S 62=A 21=0.0O \r\n",
       "SITE.RAW line 1: 21=0.0O is not a number; correct the raw file and read it again"},
      {"a target height without its blank", station + "4=1 8=90 9=3 6=",
       "SITE.RAW line 2: 6= is not a number; correct the raw file and read it again"},
      {"inside a longer key, as the parser finds it", station + "4=1 8=90 19=N 9=3 \r\n",
       "SITE.RAW line 2: 19=N is not a number; correct the raw file and read it again"},
      {"a line longer than 255 characters counts once", station + long_line + obs + "9=x \r\n",
       "SITE.RAW line 4: 9=x is not a number; correct the raw file and read it again"},
      {"text items are not numbers to check", station + "5=P,1 4=1 8=90 9=3 \r\n", nullptr},
      {"keys the parser passes over", station + "4=1 8=90 9=3 11=X 61=Q 71=1,5 \r\n", nullptr},
      {"after the end-of-data line", station + obs + "0=99 1=0 \r\n9=64,399 \r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTool t("xn\nSITE.RAW\nJOB\nPTS\n");
    t.put_file("SITE.RAW", c.raw);
    put_stn(t, "PTS.STN", kOneStation);
    const int error = run_forlundi(t.tool());
    if (c.words == nullptr) {
      EXPECT_EQ(error, 0) << t.stream();
      EXPECT_TRUE(t.has_file("JOB.FRD"));
      continue;
    }
    EXPECT_EQ(error, err::kTypeMismatch) << t.stream();
    std::string stop =
        t.stream().substr(std::min(t.stream().find("Error 13  at pgm-ctr:"), t.stream().size()));
    stop = stop.substr(std::min(stop.find('\n') + 1, stop.size()));
    std::erase(stop, '\n');  // the words wrap at column 80
    EXPECT_EQ(stop, c.words) << t.stream();
    EXPECT_EQ(t.file("SITE.RAW"), c.raw);
    for (const char* name : {"JOB.DAT", "JOB.CTL", "JOB.FRD"}) EXPECT_FALSE(t.has_file(name));
    EXPECT_EQ(t.stream().find("DAT File Name="), std::string::npos) << "asked no further";
  }
}

// A raw file whose first stations are in the job already: the run names the
// stations they repeat and asks before any record is written; only Y reads
// it in again.
TEST(Forlundi, RawFileReadIntoTheJobAgainIsAQuestion) {
  const std::string raw = raw_lines(concat({kRaw1, kRaw2}));
  TestTool first("xn\nRAW\nJOB\nPTS\n");
  first.put_file("RAW", raw);
  put_stn(first, "PTS.STN", kKnownPoints);
  ASSERT_EQ(run_forlundi(first.tool()), 0) << first.stream();
  const std::string dat = first.file("JOB.DAT"), ctl = first.file("JOB.CTL");
  const std::string frd = first.file("JOB.FRD");

  struct Case {
    const char* what;
    std::string raw;
    const char* answer;
    const char* repeats;  // nothing: no question
  };
  const Case cases[] = {
      {"the same file, answered N", raw, "N",
       "RAW is in job JOB already:\nit repeats stations 1 to 2 (STN1 to STN2), DAT records 1 to 3"},
      {"the same file, answered with an empty line", raw, "",
       "RAW is in job JOB already:\nit repeats stations 1 to 2 (STN1 to STN2), DAT records 1 to 3"},
      {"the same file, answered Y", raw, "Y",
       "RAW is in job JOB already:\nit repeats stations 1 to 2 (STN1 to STN2), DAT records 1 to 3"},
      {"its first station only", raw_lines(kRaw1), "y",
       "RAW is in job JOB already:\nit repeats station 1 (STN1), DAT records 1 to 2"},
      {"the second station alone repeats the job's second", raw_lines(kRaw2), "y",
       "RAW is in job JOB already:\nit repeats station 2 (STN2), DAT records 3 to 3"},
      {"one distance observed again", replaced_once(raw, "9=50.123 ", "9=50.124 "), "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTool t(std::string("xn\nRAW\nJOB\nPTS\n") + c.answer + "\n");
    t.put_file("RAW", c.raw);
    t.put_file("JOB.DAT", dat);
    t.put_file("JOB.CTL", ctl);
    t.put_file("JOB.FRD", frd);
    put_stn(t, "PTS.STN", kKnownPoints);
    ASSERT_EQ(run_forlundi(t.tool()), 0) << t.stream();
    const std::string screen = after_gate(t);
    const std::string question = "Read it into the job again (Y/N)=? ";
    if (c.repeats == nullptr) {
      EXPECT_EQ(screen.find(question), std::string::npos) << screen;
      EXPECT_GT(t.file("JOB.DAT").size(), dat.size());
      continue;
    }
    const std::string asked =
        "STN File Name=? PTS\n" + std::string(c.repeats) + "\n" + question + c.answer + "\n";
    EXPECT_NE(screen.find(asked), std::string::npos) << screen;
    if (std::string(c.answer) == "Y" || std::string(c.answer) == "y") {
      EXPECT_NE(screen.find(asked + "1st Point= 4 \n"), std::string::npos) << screen;
      EXPECT_EQ(t.file("JOB.DAT").substr(0, dat.size()), dat);
      EXPECT_GT(t.file("JOB.DAT").size(), dat.size());
    } else {
      EXPECT_TRUE(screen.ends_with(asked)) << screen;
      EXPECT_EQ(t.file("JOB.DAT"), dat);
      EXPECT_EQ(t.file("JOB.CTL"), ctl);
      EXPECT_EQ(t.file("JOB.FRD"), frd);
      EXPECT_EQ(t.file("RAW"), c.raw + "0=99 1=0 \r\n");
    }
  }
}

// Names typed with the extension the raw reader adds, in any case, are not
// given it twice: the job's files and the STN file are the ones meant.
TEST(Forlundi, NamesTypedWithTheirExtension) {
  for (const char* keys : {"xn\nRAW1\nJOB.DAT\nPTS.STN\n", "xn\nRAW1\njob.dat\npts.stn\n",
                           "xn\nRAW1\nJOB.Dat\nPTS\n"}) {
    SCOPED_TRACE(keys);
    TestTool t(keys);
    t.put_file("RAW1", raw_lines(kRaw1));
    put_stn(t, "PTS.STN", kKnownPoints);
    ASSERT_EQ(run_forlundi(t.tool()), 0) << t.stream();
    EXPECT_EQ(t.file("JOB.CTL"), kCtl1);
    EXPECT_EQ(t.file("JOB.FRD"), kFrd1);
    for (const auto& entry : std::filesystem::directory_iterator(t.dir()))
      EXPECT_EQ(entry.path().filename().string().find(".DAT."), std::string::npos) << entry.path();
    EXPECT_FALSE(t.has_file("PTS.STN.STN"));
  }
}

}  // namespace
}  // namespace survey
