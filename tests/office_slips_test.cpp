// The slips an office makes with its own job, through the built programs in
// stream mode on the sample job: numbers typed with a decimal comma or left
// empty, names typed with their extension, a damaged value in the raw file,
// a mistyped STN name and a raw file read into the job a second time. Each
// is stopped where it is made, and the corrected run gives the sample's
// expected files byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/child_program.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::ChildOptions;
using testing::ChildResult;
using testing::read_bytes;

class OfficeSlips : public ::testing::Test {
 protected:
  void SetUp() override {
    sample_ = testing::source_dir() / "sample";
    for (const char* name : {"SITE.job", "SITE.MOS", "PCOD.TXT", "ACBK.TXT"})
      fs::copy_file(sample_ / name, dir() / name);
    const std::string stn = "'" + (testing::bin_dir() / "stnfile").string() + "' build '" +
                            (sample_ / "CONTROL.csv").string() + "' '" +
                            (dir() / "CONTROL.STN").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(stn.c_str()), 0) << stn;
  }
  const fs::path& dir() const { return dir_.path(); }
  ChildResult run(const char* program, const std::string& keys) const {
    ChildOptions options;
    options.directory = dir();
    options.keys = keys;
    return testing::run_child(program, options);
  }
  std::string file(const char* name) const {
    return fs::exists(dir() / name) ? read_bytes(dir() / name) : std::string("<none>");
  }
  void expect_as_sample(const char* name) const {
    EXPECT_TRUE(file(name) == read_bytes(sample_ / "expected" / name)) << name;
  }

  fs::path sample_;
  testing::TempDir dir_;
};

TEST_F(OfficeSlips, EveryQuestionAnsweredWrongFirstGivesTheSampleJob) {
  ASSERT_TRUE(testing::ended_cleanly(run("sulvane", "xY\nsite.JOB\nSITE.RAW\n")));
  EXPECT_FALSE(fs::exists(dir() / "SITE.JOB.job"));

  const ChildResult read =
      run("forlundi",
          "xn\nSITE.RAW\nSITE.DAT\nCONTROL.STN\n5040,5\n5040.5\n\n0\n2150.25\n50,9\n50.9\n");
  ASSERT_TRUE(testing::ended_cleanly(read)) << read.screen;
  EXPECT_NE(read.screen.find("N=? 5040,5\n5040,5 is not a number: type it with a point, as "
                             "5040.5\nN=? 5040.5\nE=? \nAn empty answer is no coordinate: type "
                             "it, as 2150.25\nE=? 0\n0 is no coordinate, it means not found: "
                             "type it, as 2150.25\nE=? 2150.25\nH=? 50,9\n50,9 is not a number: "
                             "type it with a point, as 50.9\nH=? 50.9\n"),
            std::string::npos)
      << read.screen;
  // The raw file as the sample keeps it: with the reader's end-of-data line.
  for (const char* name : {"SITE.RAW", "SITE.DAT", "SITE.CTL", "SITE.FRD"}) expect_as_sample(name);
  EXPECT_FALSE(fs::exists(dir() / "CONTROL.STN.STN"));

  ASSERT_TRUE(testing::ended_cleanly(run("quenzia", "xn\nSITE.NEH\nsite.dat\n")));
  expect_as_sample("SITE.NEH");
  const ChildResult exported = run("dorvanti", "xsite.neh\none\n1\n");
  ASSERT_TRUE(testing::ended_cleanly(exported)) << exported.screen;
  EXPECT_NE(exported.screen.find("Start Point Number =? one\none is not a number: type digits "
                                 "with at most one point, as 100\nStart Point Number =? 1\n"),
            std::string::npos)
      << exported.screen;
  expect_as_sample("SITE.XYZ");

  // The MOS converter takes SITE.MOS typed whole as it takes SITE.
  ASSERT_TRUE(testing::ended_cleanly(run("pirloth", "xSITE\nA.RAW\n")));
  ASSERT_TRUE(testing::ended_cleanly(run("pirloth", "xSITE.mos\nB.RAW\n")));
  EXPECT_EQ(file("B.RAW"), file("A.RAW"));
}

TEST_F(OfficeSlips, DamagedRawValueStopsTheReaderBeforeAnythingIsWritten) {
  ASSERT_TRUE(testing::ended_cleanly(run("sulvane", "xY\nSITE\nSITE.RAW\n")));
  // Line 17's slope distance typed with a decimal comma.
  std::string raw = read_bytes(dir() / "SITE.RAW");
  std::size_t line = 0;
  for (int n = 1; n < 17; ++n) line = raw.find('\n', line) + 1;
  const std::size_t at = raw.find("9=", raw.find(" 8=", line)) + 2;
  const std::size_t point = raw.find('.', at);
  const std::string value = raw.substr(at, raw.find(' ', at) - at);
  raw[point] = ',';
  testing::write_bytes(dir() / "SITE.RAW", raw);
  std::string shown = value;
  shown[point - at] = ',';

  const ChildResult read = run("forlundi", "xn\nSITE.RAW\nSITE\nCONTROL\n5040.5\n2150.25\n50.9\n");
  EXPECT_TRUE(testing::error_stop(read, 13)) << read.screen;
  std::string words = read.screen.substr(read.screen.find("Error 13"));
  words = words.substr(words.find('\n') + 1);
  std::erase(words, '\n');
  EXPECT_EQ(words, "SITE.RAW line 17: 9=" + shown +
                       " is not a number; correct the raw file and read it again");
  EXPECT_EQ(read_bytes(dir() / "SITE.RAW"), raw);
  for (const char* name : {"SITE.DAT", "SITE.CTL", "SITE.FRD"}) EXPECT_EQ(file(name), "<none>");
}

TEST_F(OfficeSlips, MistypedStnNameAndASecondReadAreQuestions) {
  ASSERT_TRUE(testing::ended_cleanly(run("sulvane", "xY\nSITE\nSITE.RAW\n")));
  const ChildResult typo = run("forlundi", "xn\nSITE.RAW\nSITE\nCONTRL\nN\n");
  ASSERT_TRUE(testing::ended_cleanly(typo)) << typo.screen;
  EXPECT_TRUE(typo.screen.ends_with("Go on with no known points (Y/N)=? N\n")) << typo.screen;
  for (const char* name : {"CONTRL.STN", "SITE.DAT", "SITE.CTL", "SITE.FRD"})
    EXPECT_EQ(file(name), "<none>") << name;

  const ChildResult first = run("forlundi", "xn\nSITE.RAW\nSITE\nCONTROL\n5040.5\n2150.25\n50.9\n");
  ASSERT_TRUE(testing::ended_cleanly(first)) << first.screen;
  const std::string dat = file("SITE.DAT"), ctl = file("SITE.CTL"), frd = file("SITE.FRD");
  const ChildResult again = run("forlundi", "xn\nSITE.RAW\nSITE\nCONTROL\nN\n");
  ASSERT_TRUE(testing::ended_cleanly(again)) << again.screen;
  EXPECT_TRUE(again.screen.ends_with(
      "STN File Name=? CONTROL\nSITE.RAW is in job SITE already:\nit repeats stations 1 to 3 (CP1 "
      "to T1), DAT records 1 to 45\nRead it into the job again (Y/N)=? N\n"))
      << again.screen;
  EXPECT_EQ(file("SITE.DAT"), dat);
  EXPECT_EQ(file("SITE.CTL"), ctl);
  EXPECT_EQ(file("SITE.FRD"), frd);
}

}  // namespace
}  // namespace survey
