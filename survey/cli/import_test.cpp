// survey import as a user calls it: the summary, the STN file, and each
// failure's message and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "survey/cli/command_outcome.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tool.h"

namespace survey::cli {
namespace {

namespace fs = std::filesystem;

Outcome run(const Words& args) { return run_command(args); }

// One set-up on CP1 with its backsight CP2 measured, a second RO and two
// coded sightings.
const char* const kField =
    "MO,AD0,UN1,SF1.00000000,EC0,EO0.0,AU0\r\n"
    "SP,PNCP2,N 1100.000,E 2000.000,EL51.000\r\n"
    "OC,OPCP1,N 1000.000,E 2000.000,EL50.000\r\n"
    "BK,OPCP1,BPCP2,BS0.0000,BC0.0000\r\n"
    "LS,HI1.500,HR1.300\r\n"
    "BD,OPCP1,FPCP2,AR0.0000,ZE89.3000,SD100.010,--\r\n"
    "BD,OPCP1,FPCP3,AR90.0000,ZE90.1000,SD80.000,--\r\n"
    "SS,OPCP1,FP101,AR45.3020,ZE90.0000,SD50.123,--KERB\r\n"
    "SS,OPCP1,FP102,AR50.0000,ZE91.0000,SD60.000,--KERB\r\n"
    "CC,unknown record\r\n";

class ImportCommand : public ::testing::Test {
 protected:
  ImportCommand() { testing::write_bytes(at("F.RW5"), kField); }
  fs::path at(const std::string& name) const { return dir_.path() / name; }
  std::string path(const std::string& name) const { return at(name).string(); }
  testing::TempDir dir_;
};

TEST_F(ImportCommand, WritesTheRawFileAndTheStationsAndSummarises) {
  testing::write_bytes(at("MAP.csv"), "KERB,21\n");
  const Outcome o = run({"import", path("F.RW5"), path("OUT.RAW"), "--codes", path("MAP.csv"),
                         "--stations", path("OUT.STN")});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "survey import: " + path("F.RW5") +
                       " (rw5): 1 set-up, 2 ROs, 2 observations, 0 face pairs, 1 record of "
                       "unknown types passed over\n"
                       "survey import: 2 known points of the field file written to " +
                       path("OUT.STN") + "\n");
  EXPECT_EQ(testing::read_bytes(at("OUT.RAW")),
            "2=CP1 3=1.5000 \r\n"
            "5=CP2 4=10 21=0.00000000 9=100.0100 \r\n"
            "5=CP3 4=10 21=90.00000000 9=80.0000 \r\n"
            "5=101 4=21 6=1.3000 7=45.30200000 8=90.00000000 9=50.1230 \r\n"
            "5=102 4=21 6=1.3000 7=50.00000000 8=91.00000000 9=60.0000 \r\n");
  EXPECT_EQ(fs::file_size(at("OUT.STN")), 64u);
}

// GSI marks no backsight: a sighting of a point of --known is an RO, and
// the STN file holds the known points with the field file's.
TEST_F(ImportCommand, AGsiSightingOfAKnownPointIsAnRo) {
  testing::write_bytes(at("K.csv"), "CP2,1100,2000,51\n");
  ASSERT_EQ(run({"stn", "build", path("K.csv"), path("K.STN")}).status, 0);
  testing::write_bytes(at("F.GSI"),
                       "110001+00000CP1 84..10+02000000 85..10+01000000 86..10+00050000 "
                       "88..10+00001500 \r\n"
                       "110002+00000CP2 21.104+00000000 22.104+08930000 31..00+00100010 "
                       "87..10+00000000 \r\n"
                       "110003+00000101 21.104+04530200 22.104+09000000 31..00+00050123 "
                       "87..10+00001300 71....+00000021 \r\n");
  const Outcome o = run({"import", path("F.GSI"), path("OUT.RAW"), "--known", path("K.STN"),
                         "--stations", path("OUT.STN")});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "survey import: " + path("F.GSI") +
                       " (gsi): 1 set-up, 1 RO, 1 observation, 0 face pairs\n"
                       "survey import: 1 known point of the field file written to " +
                       path("OUT.STN") + "\n");
  EXPECT_EQ(testing::read_bytes(at("OUT.RAW")),
            "2=CP1 3=1.5000 \r\n"
            "5=CP2 4=10 21=0.00000000 9=100.0100 \r\n"
            "5=101 4=21 6=1.3000 7=45.30200000 8=90.00000000 9=50.1230 \r\n");
  EXPECT_EQ(fs::file_size(at("OUT.STN")), 64u);
}

// A third backsight at a set-up is no RO: the raw reader keeps two.
TEST_F(ImportCommand, AThirdBacksightIsWrittenAsAnObservation) {
  std::string field = kField;
  field.insert(field.find("SS,"), "BD,OPCP1,FPCP4,AR180.0000,ZE90.0000,SD70.000,--\r\n");
  testing::write_bytes(at("G.RW5"), field);
  const Outcome o = run({"import", path("G.RW5"), path("OUT.RAW"), "--unmapped", "0"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("survey import: set-up CP1: backsight CP4 beyond the first two written as "
                       "an observation\n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("1 set-up, 2 ROs, 3 observations"), std::string::npos) << o.err;
  EXPECT_NE(testing::read_bytes(at("OUT.RAW")).find("5=CP4 4=0 6=1.3000 7=180.00000000 "),
            std::string::npos);
}

// Two known points and no observation: the STN file alone, no raw file.
const char* const kCoordinatesOnly =
    "110001+00000CP1 81..10+02000000 82..10+01000000 83..10+00050000 \r\n"
    "110002+00000CP2 81..10+02000000 82..10+01100000 83..10+00051000 \r\n";

TEST_F(ImportCommand, AFileOfCoordinatesOnlyWritesTheStationsAlone) {
  testing::write_bytes(at("C.GSI"), kCoordinatesOnly);
  testing::write_bytes(at("OUT.RAW"), "kept");
  const Outcome o = run({"import", path("C.GSI"), path("OUT.RAW"), "--stations", path("OUT.STN")});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "survey import: " + path("C.GSI") +
                       " (gsi): 0 set-ups, 0 ROs, 0 observations, 0 face pairs\n"
                       "survey import: 2 known points of the field file written to " +
                       path("OUT.STN") + "\n" + "survey import: " + path("C.GSI") +
                       " holds no observation: no raw file written (" + path("OUT.RAW") +
                       " left as it was)\n");
  EXPECT_EQ(fs::file_size(at("OUT.STN")), 64u);
  EXPECT_EQ(testing::read_bytes(at("OUT.RAW")), "kept");
}

TEST_F(ImportCommand, FailuresAreMessagesAndExitStatuses) {
  fs::create_directory(at("sub"));
  testing::write_bytes(at("C.GSI"), kCoordinatesOnly);
  testing::write_bytes(at("BIG.csv"), "KERB,250\n");
  struct Case {
    Words args;
    int status;
    std::string message;  // the first line on standard error
  };
  const Case cases[] = {
      {{"import", path("F.RW5"), (dir_.path() / "sub" / ".." / "F.RW5").string()},
       3,
       "survey import: cannot write " + (dir_.path() / "sub" / ".." / "F.RW5").string() +
           ": it is " + path("F.RW5") + ", which this run reads"},
      {{"import", path("F.RW5"), path("OUT.RAW")},
       1,
       "survey import: " + path("F.RW5") +
           ": 1 field code that neither --codes nor PCOD.TXT maps (give them a suite code with "
           "--codes MAP.csv or --unmapped CODE):"},
      {{"import", path("NONE.RW5"), path("OUT.RAW")},
       3,
       "survey import: " + path("NONE.RW5") + ": no such file"},
      {{"import", path("F.RW5"), path("OUT.RAW"), "-f", "dxf"},
       2,
       "survey import: unknown format dxf (gsi, rw5, sdr33, nikon or landxml)"},
      {{"import", path("F.RW5"), path("OUT.RAW"), "--faces", "both"},
       2,
       "survey import: --faces wants mean or keep, not \"both\""},
      // The wrong format named: nothing of it read is no success.
      {{"import", path("C.GSI"), path("OUT.RAW"), "-f", "rw5"},
       1,
       "survey import: " + path("C.GSI") +
           " holds no observation in the rw5 format; its content looks like gsi (-f gsi)"},
      {{"import", path("F.RW5"), path("OUT.RAW"), "-f", "gsi"},
       1,
       "survey import: " + path("F.RW5") +
           " line 1: \"MO,AD0,UN1,SF1.00000000,EC0,EO0.0,AU0\" is not a GSI word; its content "
           "looks like rw5 (-f rw5)"},
      {{"import", path("C.GSI"), path("OUT.RAW")},
       1,
       "survey import: " + path("C.GSI") +
           " holds no observation in the gsi format, only 2 known points (--stations OUT.STN "
           "writes them as an STN file)"},
      // A suite code is a flag digit and two digits of texts.
      {{"import", path("F.RW5"), path("OUT.RAW"), "--unmapped", "100000"},
       2,
       "survey import: --unmapped 100000: a suite code is 0 to 199 (its last two digits pick the "
       "code tables' texts, a hundreds digit of 1 marks a special point)"},
      {{"import", path("F.RW5"), path("OUT.RAW"), "--codes", path("BIG.csv")},
       3,
       "survey import: " + path("BIG.csv") +
           " line 1: 250 is no code: a suite code is 0 to 199 (its last two digits pick the code "
           "tables' texts, a hundreds digit of 1 marks a special point)"},
      {{"import", path("F.RW5"), path("OUT.RAW"), "--unmapped", "10"},
       2,
       "survey import: --unmapped 10 is the raw file's RO mark: give another code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.message);
    EXPECT_FALSE(fs::exists(at("OUT.RAW")));
  }
  // The unmapped codes are listed with their counts.
  EXPECT_NE(run({"import", path("F.RW5"), path("OUT.RAW")}).err.find("\n  KERB  2 times\n"),
            std::string::npos);
  EXPECT_EQ(testing::read_bytes(at("F.RW5")), kField);
}

// The field file through the file layer: a FIFO is refused at once, a file
// a program writes under its lock is read once it is done.
TEST(ImportFiles, TheFieldFileThroughTheFileLayer) {
  testing::MemoryFileSystem files;
  files.put("/c/F.RW5", kField);
  files.make_special("/c/P.RW5");
  std::ostringstream out, err;
  EXPECT_EQ(run_survey({"import", "P.RW5", "OUT.RAW"}, out, err, files), 3);
  EXPECT_EQ(err.str(), "survey import: P.RW5 is a device or a pipe, not a file (/c/P.RW5)\n");
  EXPECT_FALSE(files.exists("/c/OUT.RAW"));

  files.hold_lock("/c/F.RW5", 4242);
  files.before("/c/F.RW5", testing::MemoryFileSystem::Call::lock, 3,
               [&] { files.release_lock("/c/F.RW5"); });
  std::ostringstream out2, err2;
  EXPECT_EQ(run_survey({"import", "F.RW5", "OUT.RAW", "--unmapped", "0"}, out2, err2, files), 0)
      << err2.str();
  EXPECT_EQ(err2.str().rfind("survey import: F.RW5 is in use by process 4242: waiting for it\n", 0),
            0u)
      << err2.str();
  EXPECT_NE(files.bytes("/c/OUT.RAW").find("2=CP1 3=1.5000 \r\n"), std::string::npos);
}

}  // namespace
}  // namespace survey::cli
