#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "survey/cli/arguments.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tool.h"

namespace survey::cli {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome run(const std::string& program, const Words& args) {
  std::ostringstream out, err;
  const int status =
      program == "stnfile" ? run_stnfile(args, out, err) : run_survey(args, out, err);
  return {status, out.str(), err.str()};
}

class StnCommand : public ::testing::Test {
 protected:
  fs::path at(const std::string& name) const { return dir_.path() / name; }
  std::string path(const std::string& name) const { return at(name).string(); }
  testing::TempDir dir_;
};

TEST_F(StnCommand, BuildThenListGivesThePointsBack) {
  testing::write_bytes(at("P.csv"),
                       "name,northing,easting,height\nCP1,5000.25,2000,50\nT9,1,2,-3\n");
  for (const std::string program : {"survey", "stnfile"}) {
    Words build = {"build", path("P.csv"), path("P.STN")};
    if (program == "survey") build.insert(build.begin(), "stn");
    const Outcome built = run(program, build);
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.err, program + (program == "survey" ? " stn" : "") + ": 2 points written to " +
                             path("P.STN") + "\n");
    EXPECT_EQ(fs::file_size(at("P.STN")), 64u);
    const Outcome listed = run("survey", {"stn", "list", path("P.STN")});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "name,northing,easting,height\nCP1,5000.25,2000,50\nT9,1,2,-3\n");
  }
  // Listed into a file instead of the standard output, and nothing left
  // beside it.
  EXPECT_EQ(run("stnfile", {"list", path("P.STN"), path("Q.csv")}).status, 0);
  EXPECT_EQ(testing::read_bytes(at("Q.csv")),
            "name,northing,easting,height\nCP1,5000.25,2000,50\nT9,1,2,-3\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 3);

  // One point is one point; a part-record at the end of an honest STN file
  // is said and left out.
  testing::write_bytes(at("ONE.csv"), "CP1,5000.25,2000,0\n");
  const Outcome one = run("survey", {"stn", "build", path("ONE.csv"), path("ONE.STN")});
  EXPECT_EQ(one.err, "survey stn: 1 point written to " + path("ONE.STN") + "\n");
  testing::write_bytes(at("ONE.STN"), testing::read_bytes(at("ONE.STN")) + "PART");
  const Outcome part = run("survey", {"stn", "list", path("ONE.STN")});
  EXPECT_EQ(part.status, 0);
  EXPECT_EQ(part.out, "name,northing,easting,height\nCP1,5000.25,2000,0\n");
  EXPECT_EQ(part.err,
            "survey stn: " + path("ONE.STN") + " ends in a part-record of 4 bytes, left out\n");
}

// Every failure is a message in plain words and an exit status, never an
// abort: survey stn exits 3 where a file fails, stnfile 1, and both 2 for a
// wrong call.
TEST_F(StnCommand, FailuresAreMessagesAndExitStatuses) {
  testing::write_bytes(at("P.csv"), "CP1,5000,2000,50\n");
  testing::write_bytes(at("BAD.csv"), "CP1,5000,2000,50\nLONGNAME9,1,2,3\n");
  testing::write_bytes(at("P.STN"), std::string(32, ' '));
  fs::create_directory(at("DIR.STN"));
  testing::write_bytes(at("EMPTY.csv"), "name,northing,easting,height\n\n");
  // Other files of the suite are no STN files: an NEH file's doubles, the
  // code table's text lines, an FRD file's text records, and a NaN.
  std::string neh;
  for (const double value : {5000.25, 2000.5, 50.0, 5150.0, 2080.0, 51.2, 4920.0, 2210.0})
    neh.append(reinterpret_cast<const char*>(&value), sizeof value);
  testing::write_bytes(at("SITE.NEH"), neh);
  testing::write_bytes(at("PCOD.TXT"), "NO CODE\r\nSPOT\r\nBUILDING\r\nFENCE\r\nHEDGE\r\n");
  testing::write_bytes(at("SITE.FRD"), "CP1        5000        2000     ");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  testing::write_bytes(at("NAN.STN"), std::string("CP1     ") + std::string(8, '\0') +
                                          std::string(reinterpret_cast<const char*>(&nan), 8) +
                                          std::string(8, '\0'));
  struct Case {
    Words args;
    int survey_status;
    int stnfile_status;
    std::string message;  // the first line of standard error, after "PROGRAM: "
  };
  const Case cases[] = {
      {{"list", path("MISSING.STN")}, 3, 1, path("MISSING.STN") + ": no such file"},
      {{"list", path("P.csv") + "/x.STN"},
       3,
       1,
       path("P.csv") + "/x.STN: the folder it is in does not exist"},
      {{"list", path("DIR.STN")}, 3, 1, path("DIR.STN") + " is a folder, not a file"},
      {{"build", path("BAD.csv"), path("OUT.STN")},
       3,
       1,
       path("BAD.csv") + ": line 2: name \"LONGNAME9\" is longer than 8 characters; the raw "
                         "reader could never match it"},
      {{"build", path("EMPTY.csv"), path("OUT.STN")}, 3, 1, path("EMPTY.csv") + " holds no point"},
      {{"list", path("SITE.NEH")},
       3,
       1,
       path("SITE.NEH") + " is not an STN file: record 1 has a name of binary bytes"},
      {{"list", path("PCOD.TXT")},
       3,
       1,
       path("PCOD.TXT") + " is not an STN file: record 1 has a name of binary bytes"},
      {{"list", path("SITE.FRD"), path("OUT.csv")},
       3,
       1,
       path("SITE.FRD") + " is not an STN file: record 1 has a northing no survey has"},
      {{"list", path("NAN.STN")},
       3,
       1,
       path("NAN.STN") + " is not an STN file: record 1 has an easting no survey has"},
      {{"build", path("P.csv"), path("NODIR") + "/OUT.STN"},
       3,
       1,
       path("NODIR") + "/OUT.STN: the folder it is in does not exist"},
      {{"build", path("P.csv"), path("DIR.STN")},
       3,
       1,
       path("DIR.STN") + " is a folder, not a file"},
      {{"build", path("P.csv"), path("P.csv")},
       3,
       1,
       "cannot write " + path("P.csv") + ": it is " + path("P.csv") + ", which this run reads"},
      {{"list", path("P.STN"), path("P.STN")},
       3,
       1,
       "cannot write " + path("P.STN") + ": it is " + path("P.STN") + ", which this run reads"},
      {{"list"}, 2, 2, "too few operands: it wants list IN.STN [OUT.CSV]"},
      {{"list", "a", "b", "c"}, 2, 2, "unexpected operand c: it wants list IN.STN [OUT.CSV]"},
      {{"move", "a"}, 2, 2, "unknown action move (build or list)"},
      {{"list", "--fast", "a"}, 2, 2, "unknown option --fast"},
      {{}, 2, 2, "build or list?"},
  };
  for (const Case& c : cases) {
    Words survey_args = c.args;
    survey_args.insert(survey_args.begin(), "stn");
    const Outcome s = run("survey", survey_args);
    const Outcome t = run("stnfile", c.args);
    EXPECT_EQ(s.status, c.survey_status) << c.message;
    EXPECT_EQ(t.status, c.stnfile_status) << c.message;
    EXPECT_EQ(s.err.substr(0, s.err.find('\n')), "survey stn: " + c.message);
    EXPECT_EQ(t.err.substr(0, t.err.find('\n')), "stnfile: " + c.message);
  }
  // No failed build left a file or a staging folder behind.
  EXPECT_FALSE(fs::exists(at("OUT.STN")));
  EXPECT_FALSE(fs::exists(at("OUT.csv")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 9);
}

// A file the user may not read: a message, not the abort of an uncaught
// file system error.
TEST_F(StnCommand, UnreadableFileIsPermissionDenied) {
  testing::write_bytes(at("LOCKED.STN"), std::string(32, ' '));
  fs::permissions(at("LOCKED.STN"), fs::perms::none);
  if (std::ifstream(at("LOCKED.STN")).is_open())
    GTEST_SKIP() << "this user reads a file of no permissions (root)";
  const Outcome t = run("stnfile", {"list", path("LOCKED.STN")});
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.err,
            "stnfile: " + path("LOCKED.STN") + ": permission denied, the file cannot be used\n");
}

// The file layer's faults, in memory: every one a message, the old STN
// file kept whole, nothing left beside it.
TEST(StnFiles, FaultsInMemory) {
  using Call = testing::MemoryFileSystem::Call;
  const std::string old_stn = std::string("OLD") + std::string(29, '\0');
  struct Case {
    const char* what;
    std::function<void(testing::MemoryFileSystem&)> fault;
    Words args;
    std::string message;  // in the line on standard error
  };
  const Case cases[] = {
      {"the disk full while OUT is written",
       [](testing::MemoryFileSystem& m) {
         m.fail("/c/.OLD.STN.staging/OLD.STN", Call::write, ENOSPC);
       },
       {"build", "P.csv", "OLD.STN"},
       "the disk is full"},
      {"the disk fails reading the CSV",
       [](testing::MemoryFileSystem& m) { m.fail("/c/P.csv", Call::read, EIO); },
       {"build", "P.csv", "OLD.STN"},
       "P.csv: "},
      {"a FIFO as the CSV",
       [](testing::MemoryFileSystem& m) { m.make_special("/c/F.csv"); },
       {"build", "F.csv", "OLD.STN"},
       "F.csv is a device or a pipe, not a file"},
      {"the CSV given as OUT by another spelling",
       [](testing::MemoryFileSystem&) {},
       {"build", "P.csv", "./P.csv"},
       "cannot write ./P.csv: it is P.csv, which this run reads"},
  };
  for (const Case& c : cases) {
    testing::MemoryFileSystem files;
    files.put("/c/P.csv", "CP1,1,2,3\nCP2,4,5,6\n");
    files.put("/c/OLD.STN", old_stn);
    c.fault(files);
    Words args = c.args;
    args.insert(args.begin(), "stn");
    // The message on standard error holds the words of the fault.
    std::ostringstream out, err;
    EXPECT_EQ(run_survey(args, out, err, files), 3) << c.what << ": " << err.str();
    EXPECT_EQ(err.str().rfind("survey stn: ", 0), 0u) << c.what << ": " << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.what << ": " << err.str();
    EXPECT_EQ(files.bytes("/c/OLD.STN"), old_stn) << c.what;
    std::vector<std::string> names;
    files.list("/c", names);
    std::sort(names.begin(), names.end());
    std::vector<std::string> kept = {"OLD.STN", "P.csv"};
    if (files.exists("/c/F.csv")) kept.insert(kept.begin(), "F.csv");
    EXPECT_EQ(names, kept) << c.what;
  }
}

// An STN file a tool is writing under its lock is listed once it is done.
TEST(StnFiles, ListWaitsForTheWriter) {
  testing::MemoryFileSystem files;
  files.put("/c/K.STN", std::string("CP1     ") + std::string(24, '\0'));
  files.hold_lock("/c/K.STN", 4242);
  files.before("/c/K.STN", testing::MemoryFileSystem::Call::lock, 3,
               [&] { files.release_lock("/c/K.STN"); });
  std::ostringstream out, err;
  EXPECT_EQ(run_survey({"stn", "list", "K.STN"}, out, err, files), 0) << err.str();
  EXPECT_EQ(err.str(), "survey stn: K.STN is in use by process 4242: waiting for it\n");
  EXPECT_EQ(out.str(), "name,northing,easting,height\nCP1,0,0,0\n");
}

TEST(SurveyProgram, HelpAndUnknownSubcommand) {
  const Outcome help = run("survey", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("\n  stn       make an STN file"), std::string::npos) << help.out;
  const Outcome stn_help = run("survey", {"stn", "list", "--help"});
  EXPECT_EQ(stn_help.status, 0);
  EXPECT_EQ(stn_help.out.rfind("Usage: survey stn build", 0), 0u);
  const Outcome none = run("survey", {});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err.rfind("Usage: survey", 0), 0u);
  const Outcome unknown = run("survey", {"draw"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "survey: unknown subcommand draw\nTry 'survey --help' for the list.\n");
}

}  // namespace
}  // namespace survey::cli
