// The road of one survey in stream mode: a GST job file through the built
// programs sulvane, forlundi, quenzia and dorvanti to an XYZ file, each
// program run in a temporary directory (also drive C:) with its keys on
// standard input and its screen on standard output.
//
// The job: station S1 (N 1000, E 2000, mark height 104, instrument 1.5),
// oriented on R1 due east (observed 80 degrees, so the correction is 10)
// and checked on R2 due south; three points at zenith 90:
//   101 code 123: direction 80, 100 m -> E 2100, N 1000, H 104, special,
//                 starts a line of code 23;
//   102 code 20:  direction 350, 50 m -> E 2000, N 1050, H 104, ends the
//                 line and takes its code 23;
//   103 code 12:  direction 170, 30 m, target 2 -> E 2000, N 970, H 103.5,
//                 starts a line of code 12.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/record_fields.h"
#include "tests/support/job_fixtures.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::code_table;
using testing::read_bytes;
using testing::stn_record;
using testing::TempDir;
using testing::write_bytes;

using testing::bin_dir;

// Runs a program in `dir` with `keys` as its standard input (and the
// words of `arguments`, for the companion); returns its exit status and
// leaves its standard output and error in `screen`.
int run_program(const fs::path& dir, const std::string& program, const std::string& keys,
                std::string& screen, const std::string& arguments = "") {
  const fs::path binary = bin_dir() / program;
  if (!fs::exists(binary)) {
    ADD_FAILURE() << binary << " is not built";
    return -1;
  }
  write_bytes(dir / "keys.in", keys);
  const std::string command = "cd '" + dir.string() + "' && SURVEY_DRIVE_C='" + dir.string() +
                              "' '" + binary.string() + "' " + arguments +
                              " < keys.in > screen.out 2>&1";
  const int status = std::system(command.c_str());
  screen = read_bytes(dir / "screen.out");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Entry i of a code table reads "<letter><i>", six entries to a line.
constexpr const char* kGstJob =
    "2=S1 3=1.5\r\n"
    "5=R1 4=10 21=80.0000\r\n"
    "5=R2 4=10 21=170.0000\r\n"
    "5=101 4=123 6=1.5\r\n"
    "7=80.0000 8=90.0000\r\n"
    "9=100.000\r\n"
    "5=102 4=20 6=1.5\r\n"
    "7=350.0000 8=90.0000\r\n"
    "9=50.000\r\n"
    "5=103 4=12 6=2.0\r\n"
    "7=170.0000 8=90.0000\r\n"
    "9=30.000\r\n";

TEST(Road, GstJobFileToXyzFileInStreamMode) {
  TempDir dir;
  const fs::path& d = dir.path();
  write_bytes(d / "JOB.job", kGstJob);
  write_bytes(d / "CTRL.STN", stn_record("S1", 1000, 2000, 104) + stn_record("R1", 1000, 2100, 0) +
                                  stn_record("R2", 900, 2000, 0));
  write_bytes(d / "PCOD.TXT", code_table('P'));
  write_bytes(d / "ACBK.TXT", code_table('A'));
  std::string screen;

  // 1. The GST job file becomes the raw file, one record per observation.
  ASSERT_EQ(run_program(d, "sulvane", "xY\nJOB\nJOB.RAW\n", screen), 0) << screen;
  const std::string raw =
      "2=S1 3=1.5 5=R1 4=10 21=80.0000 \r\n"
      "5=R2 4=10 21=170.0000 \r\n"
      "5=101 4=123 6=1.5 7=80.0000 8=90.0000 9=100.000 \r\n"
      "5=102 4=20 6=1.5 7=350.0000 8=90.0000 9=50.000 \r\n"
      "5=103 4=12 6=2.0 7=170.0000 8=90.0000 9=30.000 \r\n";
  EXPECT_EQ(read_bytes(d / "JOB.RAW"), raw);
  EXPECT_EQ(read_bytes(d / "JOB.job"), std::string(kGstJob) + "0=99 1=0\r\n");
  EXPECT_NE(screen.find("5=103 4=12 6=2.0 7=170.0000 8=90.0000 9=30.000 \n"), std::string::npos)
      << screen;

  // 2. The raw reader stores three observations and orients S1: R2 agrees.
  ASSERT_EQ(run_program(d, "forlundi", "xN\nJOB.RAW\nJOB\nCTRL\n", screen), 0) << screen;
  EXPECT_EQ(read_bytes(d / "JOB.RAW"), raw + "0=99 1=0 \r\n");
  EXPECT_EQ(fs::file_size(d / "JOB.DAT"), 3u * 40);
  EXPECT_EQ(fs::file_size(d / "JOB.FRD"), 80u);
  EXPECT_NE(screen.find("STN   1:   RO Diff =   0.0 sec   BRG Correction =  10.00000"),
            std::string::npos)
      << screen;

  // 3. The reduction appends the three points to a new NEH file, with the
  // line marks in the northing's sign and the special mark in the easting's.
  ASSERT_EQ(run_program(d, "quenzia", "xN\nJOB\nJOB\n", screen), 0) << screen;
  const std::string neh = read_bytes(d / "JOB.NEH");
  ASSERT_EQ(neh.size(), 3u * 24);
  const double stored[3][3] = {
      {-1000, -2100, 230104}, {-1050, 2000, 230104}, {-970, 2000, 120103.5}};
  for (int r = 0; r < 3; ++r) {
    for (int f = 0; f < 3; ++f) {
      EXPECT_NEAR(get_double(neh, 24 * r + 8 * f), stored[r][f], 1e-6)
          << "record " << r + 1 << " field " << f + 1;
    }
  }

  // 4. The export writes the XYZ file, numbered from 500.
  ASSERT_EQ(run_program(d, "dorvanti", "xJOB\n500\n", screen), 0) << screen;
  EXPECT_EQ(read_bytes(d / "JOB.XYZ"),
            "  500,    2100.000,    1000.000,  104.000,   23, P16          A16    \r\n"
            "  501,    2000.000,    1050.000,  104.000,   23, P16          A16    \r\n"
            "  502,    2000.000,     970.000,  103.500,   12, P9           A9     \r\n");
  EXPECT_NE(screen.find(" 500 \n 501 \n 502 \n"), std::string::npos) << screen;
}

// The sample job with no station typed: the GST job file to the raw file,
// `survey stations` computes T1 from the sightings of CP1 and CP3 and
// writes it with the control points, the raw reader finds every station
// there (its keys end after the STN file's name, so a question for a
// station would end it with error 62), and the reduction and the export
// give the sample's expected NEH and XYZ files byte for byte.
TEST(Road, SampleJobWithStationsComputedNotTyped) {
  TempDir dir;
  const fs::path& d = dir.path();
  const fs::path sample = testing::source_dir() / "sample";
  for (const char* name : {"SITE.job", "PCOD.TXT", "ACBK.TXT", "CONTROL.csv"})
    write_bytes(d / name, read_bytes(sample / name));
  std::string screen;
  ASSERT_EQ(run_program(d, "survey", "", screen, "stn build CONTROL.csv CONTROL.STN"), 0) << screen;
  ASSERT_EQ(run_program(d, "sulvane", "xY\nSITE\nSITE.RAW\n", screen), 0) << screen;
  ASSERT_EQ(run_program(d, "survey", "", screen,
                        "stations SITE.RAW --known CONTROL.STN --out ALL.STN --report SITE.REP"),
            0)
      << screen << read_bytes(d / "SITE.REP");
  const std::string report = read_bytes(d / "SITE.REP");
  EXPECT_NE(report.find("  T1          5040.5000    2150.2500    50.9000"), std::string::npos)
      << report;
  ASSERT_EQ(run_program(d, "forlundi", "xN\nSITE.RAW\nSITE\nALL\n", screen), 0) << screen;
  EXPECT_EQ(screen.find("Not Found"), std::string::npos) << screen;
  ASSERT_EQ(run_program(d, "quenzia", "xN\nSITE\nSITE\n", screen), 0) << screen;
  ASSERT_EQ(run_program(d, "dorvanti", "xSITE\n1\n", screen), 0) << screen;
  for (const char* name : {"SITE.DAT", "SITE.FRD", "SITE.NEH", "SITE.XYZ"})
    EXPECT_EQ(read_bytes(d / name), read_bytes(sample / "expected" / name)) << name;
}

}  // namespace
}  // namespace survey
