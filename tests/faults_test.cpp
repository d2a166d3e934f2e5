// Faults met by the programs as processes: the disk full while DAT, NEH,
// XYZ or raw lines are written (a file size limit on the child), a
// directory that cannot be written (the child runs as the user nobody, for
// whom permissions count), input files removed or cut short between two
// runs, and a printer destination that fails. Every run must end with the
// error stop or a clear message, leave the records written before the fault
// whole and unchanged (the start of what an undisturbed run writes), and
// leave files that the next program reads without an error stop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <filesystem>
#include <string>

#include "tests/support/child_program.h"
#include "tests/support/pty_session.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::ChildOptions;
using testing::ChildResult;
using testing::GeneratedJob;
using testing::kDorvantiKeys;
using testing::kForlundiKeys;
using testing::kQuenziaKeys;
using testing::read_bytes;
using testing::whole_prefix;
using testing::write_bytes;

constexpr std::size_t kDat = 40, kCtl = 80, kNeh = 24, kLines = 0;

// A job in a directory of its own, the programs run on it one after another.
class Job {
 public:
  explicit Job(const GeneratedJob& job) { testing::write_job(dir(), job); }
  const fs::path& dir() const { return dir_.path(); }
  std::string file(const std::string& name) const {
    return fs::exists(dir() / name) ? read_bytes(dir() / name) : std::string();
  }
  ChildResult run(std::string_view program, std::string_view keys,
                  ChildOptions options = {}) const {
    options.directory = dir();
    options.keys = keys;
    return testing::run_child(program, options);
  }
  // Runs a program that must end normally.
  void run_ok(std::string_view program, std::string_view keys) const {
    ASSERT_TRUE(testing::ended_cleanly(run(program, keys))) << program;
  }

 private:
  testing::TempDir dir_;
};

GeneratedJob small_job() { return testing::generate_job(2, 30, 7); }

// The raw file of a later run into the same job: one more station.
constexpr const char* kSecondRaw =
    "2=S1 3=1.5 \r\n5=A1 4=10 21=0.0000 \r\n"
    "5=1 4=2 6=1.3 7=10.0000 8=90.0000 9=20.000 \r\n"
    "5=2 4=2 6=1.3 7=20.0000 8=90.0000 9=21.000 \r\n"
    "5=3 4=2 6=1.3 7=30.0000 8=90.0000 9=22.000 \r\n"
    "5=4 4=2 6=1.3 7=40.0000 8=90.0000 9=23.000 \r\n"
    "5=5 4=2 6=1.3 7=50.0000 8=90.0000 9=24.000 \r\n"
    "5=6 4=2 6=1.3 7=60.0000 8=90.0000 9=25.000 \r\n";
constexpr std::string_view kSecondRunKeys = "xN\nJOB2.RAW\nJOB\nCTRL\n";

::testing::AssertionResult error_stop(const ChildResult& result, int number) {
  if (!result.status) return ::testing::AssertionFailure() << "did not end";
  if (!WIFEXITED(*result.status))
    return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(*result.status);
  const std::string text = "Error " + std::to_string(number) + "  at pgm-ctr:";
  if (result.screen.find(text) == std::string::npos)
    return ::testing::AssertionFailure() << "no \"" << text << "\" in:\n" << result.screen;
  return ::testing::AssertionSuccess();
}

// The part of a file that holds whole records (or whole lines).
std::string whole_part(const std::string& bytes, std::size_t length) {
  if (length > 0) return bytes.substr(0, bytes.size() / length * length);
  const std::size_t end = bytes.rfind("\r\n");
  return end == std::string::npos ? std::string() : bytes.substr(0, end + 2);
}

// ---------------------------------------------------------------------------
// A full disk: the file size limit falls inside a record or line, so the
// write that crosses it is cut short, as on a disk that fills up.

struct DiskFullCase {
  const char* what;
  const char* program;
  std::string_view keys;
  const char* file;        // the file being written when the disk fills
  std::size_t length;      // its record length, or kLines
  std::size_t kept_units;  // whole records or lines that fit under the limit
  const char* next;        // the program that reads the file next
  std::string_view next_keys;
};

// Brings a job to the point where `c` runs: the earlier programs of the road.
void prepare(const Job& job, const DiskFullCase& c) {
  const std::string program = c.program;
  job.run_ok("forlundi", kForlundiKeys);
  if (program == "forlundi") write_bytes(job.dir() / "JOB2.RAW", kSecondRaw);
  if (program == "dorvanti") job.run_ok("quenzia", kQuenziaKeys);
}

// How far the file may grow: its size before the run plus the units that
// fit, and 5 bytes of the next one.
std::uint64_t limit_for(const Job& job, const DiskFullCase& c) {
  const std::size_t unit = c.length > 0 ? c.length : 71;  // an XYZ line
  return job.file(c.file).size() + c.kept_units * unit + 5;
}

class DiskFull : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFull, StopsWithError61AndKeepsWholeRecordsTheNextProgramReads) {
  const DiskFullCase& c = GetParam();
  const GeneratedJob generated = small_job();
  Job faulty(generated), undisturbed(generated);
  prepare(faulty, c);
  prepare(undisturbed, c);
  undisturbed.run_ok(c.program, c.keys);
  const std::string before = faulty.file(c.file);

  ChildOptions limited;
  limited.file_size_limit = limit_for(faulty, c);
  const ChildResult result = faulty.run(c.program, c.keys, limited);
  EXPECT_TRUE(error_stop(result, 61)) << c.what;

  const std::string after = faulty.file(c.file);
  EXPECT_TRUE(whole_prefix(after, undisturbed.file(c.file), c.length)) << c.what;
  EXPECT_GT(after.size(), before.size()) << c.what << ": nothing was written before the fault";
  EXPECT_LE(after.size(), *limited.file_size_limit) << c.what;

  // The next program reads what the fault left, without an error stop.
  if (c.next != nullptr) {
    EXPECT_TRUE(testing::ended_cleanly(faulty.run(c.next, c.next_keys)))
        << c.what << ": " << c.next;
  }
}

const DiskFullCase kDiskFullCases[] = {
    {"DAT records of a second run", "forlundi", kSecondRunKeys, "JOB.DAT", kDat, 3, "quenzia",
     kQuenziaKeys},
    {"NEH points", "quenzia", kQuenziaKeys, "JOB.NEH", kNeh, 10, "dorvanti", kDorvantiKeys},
    {"XYZ lines", "dorvanti", kDorvantiKeys, "JOB.XYZ", kLines, 5, nullptr, ""},
};

INSTANTIATE_TEST_SUITE_P(Faults, DiskFull, ::testing::ValuesIn(kDiskFullCases),
                         [](const auto& info) { return std::string(info.param.program); });

// After the fault and a rerun with room enough, the reduction's NEH file
// holds the points of the cut run and then every point of the job: no
// point is made of the part-record the fault may have left.
TEST(Faults, ReductionRerunAfterAFullDiskAppendsWholePoints) {
  const GeneratedJob generated = small_job();
  Job faulty(generated), undisturbed(generated);
  faulty.run_ok("forlundi", kForlundiKeys);
  undisturbed.run_ok("forlundi", kForlundiKeys);
  undisturbed.run_ok("quenzia", kQuenziaKeys);
  const std::string points = undisturbed.file("JOB.NEH");

  ChildOptions limited;
  limited.file_size_limit = 7 * kNeh + 13;
  ASSERT_TRUE(error_stop(faulty.run("quenzia", kQuenziaKeys, limited), 61));
  const std::string cut = whole_part(faulty.file("JOB.NEH"), kNeh);
  faulty.run_ok("quenzia", kQuenziaKeys);
  EXPECT_EQ(faulty.file("JOB.NEH"), cut + points);
}

// The MOS converter's raw file cut by a full disk holds whole lines, and
// the raw reader stores the observations of those lines only, never one of
// a line cut short.
TEST(Faults, RawFileCutByAFullDiskHoldsWholeLinesOnly) {
  const GeneratedJob generated = small_job();
  Job faulty(generated);
  std::string mos = generated.raw;  // the raw records without their last blank
  for (std::size_t at; (at = mos.find(" \r\n")) != std::string::npos;) mos.erase(at, 1);
  write_bytes(faulty.dir() / "FIELD.MOS", mos);
  fs::remove(faulty.dir() / "JOB.RAW");
  ChildOptions limited;
  limited.file_size_limit = 1000;
  ASSERT_TRUE(error_stop(faulty.run("pirloth", "xFIELD\nJOB.RAW\n", limited), 61));
  const std::string raw = faulty.file("JOB.RAW");
  EXPECT_TRUE(whole_prefix(raw, generated.raw, kLines));
  faulty.run_ok("forlundi", kForlundiKeys);

  // Every whole line after the three station lines is one observation.
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = raw.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  ASSERT_GT(lines, 3u);
  EXPECT_EQ(faulty.file("JOB.DAT").size(), (lines - 3) * kDat) << raw;
}

// ---------------------------------------------------------------------------
// A directory the user may not write: the job's directory is root's, and
// the program runs as nobody.

struct UnwritableCase {
  const char* what;
  const char* program;
  std::string_view keys;
  const char* created;  // the file the program cannot create
};

class UnwritableDirectory : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableDirectory, StopsWithError75AndChangesNothing) {
  const UnwritableCase& c = GetParam();
  Job job(small_job());
  const std::string program = c.program;
  if (program != "forlundi") job.run_ok("forlundi", kForlundiKeys);
  if (program == "dorvanti") job.run_ok("quenzia", kQuenziaKeys);
  // The raw file is the user's own: the raw reader appends its end-of-data
  // line to it before it opens the job.
  testing::give_to_nobody(job.dir() / "JOB.RAW");
  // Nobody may write it, the owner included (root writes all the same).
  const fs::perms open_to_all = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
  fs::permissions(job.dir(), open_to_all & ~fs::perms::owner_write);
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::directory_iterator(job.dir()))
    if (entry.path().filename() != "JOB.RAW")
      files.emplace_back(entry.path().filename(), read_bytes(entry.path()));

  ChildOptions nobody;
  nobody.as_nobody = true;
  const ChildResult result = job.run(c.program, c.keys, nobody);
  EXPECT_TRUE(error_stop(result, 75)) << c.what;
  EXPECT_FALSE(fs::exists(job.dir() / c.created)) << c.what;
  for (const auto& [name, bytes] : files)
    EXPECT_EQ(job.file(name), bytes) << c.what << ": " << name;
  fs::permissions(job.dir(), open_to_all);  // for the clean-up
}

const UnwritableCase kUnwritableCases[] = {
    {"raw reader: a new job", "forlundi", kForlundiKeys, "JOB.DAT"},
    {"reduction: a new NEH file", "quenzia", kQuenziaKeys, "JOB.NEH"},
    {"export: the XYZ file", "dorvanti", kDorvantiKeys, "JOB.XYZ"},
};

INSTANTIATE_TEST_SUITE_P(Faults, UnwritableDirectory, ::testing::ValuesIn(kUnwritableCases),
                         [](const auto& info) { return std::string(info.param.program); });

// ---------------------------------------------------------------------------
// Input removed or cut short between two runs.

TEST(Faults, DatFileCutInARecordBetweenRunsIsReducedAsFarAsItGoes) {
  Job job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  const std::string dat = job.file("JOB.DAT");
  write_bytes(job.dir() / "JOB.DAT", dat.substr(0, 45 * kDat + 17));
  job.run_ok("quenzia", kQuenziaKeys);
  // Station 1 has its 30 points, station 2 the 15 of its whole records.
  EXPECT_EQ(job.file("JOB.NEH").size(), 45 * kNeh);
  job.run_ok("dorvanti", kDorvantiKeys);
  EXPECT_EQ(job.file("JOB.XYZ").size(), 45 * 71u);

  // A later run of the raw reader continues the job over the part-record.
  job.run_ok("forlundi", kForlundiKeys);
  EXPECT_EQ(job.file("JOB.DAT").substr(0, 45 * kDat), dat.substr(0, 45 * kDat));
  EXPECT_EQ(job.file("JOB.DAT").size(), (45 + 60) * kDat);
}

TEST(Faults, MissingFrdFileEndsTheReductionWithItsMessage) {
  Job job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  fs::remove(job.dir() / "JOB.FRD");
  const ChildResult result = job.run("quenzia", kQuenziaKeys);
  EXPECT_EQ(result.exit_code(), 0);
  EXPECT_NE(result.screen.find("FRD and DAT Files must in same Path"), std::string::npos)
      << result.screen;
  EXPECT_EQ(job.file("JOB.NEH"), "");
}

TEST(Faults, MissingDatFileIsAskedForAgain) {
  Job job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  fs::rename(job.dir() / "JOB.DAT", job.dir() / "MOVED.DAT");
  fs::rename(job.dir() / "JOB.FRD", job.dir() / "MOVED.FRD");
  const ChildResult result = job.run("quenzia", "xN\nJOB\nJOB\nJOB\nMOVED\n");
  EXPECT_EQ(result.exit_code(), 0) << result.screen;
  EXPECT_NE(result.screen.find(" File not found.....Check then rerun !!!"), std::string::npos);
  EXPECT_EQ(job.file("JOB.NEH").size(), 60 * kNeh);
}

TEST(Faults, NehFileCutInARecordIsExportedAndContinuedWithWholePoints) {
  Job job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  job.run_ok("quenzia", kQuenziaKeys);
  const std::string points = job.file("JOB.NEH");
  write_bytes(job.dir() / "JOB.NEH", points.substr(0, 20 * kNeh + 11));
  job.run_ok("dorvanti", kDorvantiKeys);
  EXPECT_EQ(job.file("JOB.XYZ").size(), 20 * 71u);
  job.run_ok("quenzia", kQuenziaKeys);
  EXPECT_EQ(job.file("JOB.NEH"), points.substr(0, 20 * kNeh) + points);
}

TEST(Faults, ShortCodeTableStopsTheReductionBeforeAnyFileIsOpened) {
  Job job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  write_bytes(job.dir() / "PCOD.TXT", testing::code_table('P').substr(0, 100));
  EXPECT_TRUE(error_stop(job.run("quenzia", kQuenziaKeys), 62));
  EXPECT_FALSE(fs::exists(job.dir() / "JOB.NEH"));
}

TEST(Faults, RawFileRemovedBeforeTheRawReaderStopsAndLeavesTheJob) {
  Job job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  const std::string dat = job.file("JOB.DAT"), ctl = job.file("JOB.CTL");
  fs::remove(job.dir() / "JOB.RAW");
  EXPECT_TRUE(error_stop(job.run("forlundi", kForlundiKeys), 53));
  EXPECT_FALSE(fs::exists(job.dir() / "JOB.RAW"));
  EXPECT_EQ(job.file("JOB.DAT"), dat);
  EXPECT_EQ(job.file("JOB.CTL"), ctl);
}

// ---------------------------------------------------------------------------
// A printer destination that fails: the listing cannot be printed. The run
// ends with an error stop or says where the listing went, and the job's
// records are whole and unchanged.

struct PrinterCase {
  const char* what;
  const char* destination;  // SURVEY_LPT1; a directory when it ends in "/"
};

class FailingPrinter : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(FailingPrinter, EndsClearlyAndKeepsTheJob) {
  const PrinterCase& c = GetParam();
  const GeneratedJob generated = small_job();
  Job job(generated), undisturbed(generated);
  undisturbed.run_ok("forlundi", kForlundiKeys);
  std::string destination = c.destination;
  if (destination.ends_with("/")) {
    destination = (job.dir() / "PRINTER").string();
    fs::create_directory(destination);
  }
  ChildOptions printer;
  printer.environment = {{"SURVEY_LPT1", destination}};
  const ChildResult result = job.run("forlundi", "xY\nJOB.RAW\nJOB\nCTRL\n", printer);
  ASSERT_TRUE(result.status) << c.what;
  EXPECT_TRUE(WIFEXITED(*result.status)) << c.what;
  const bool stopped = result.screen.find("Error ") != std::string::npos;
  const bool kept = result.screen.find("FORLUNDI.PRN") != std::string::npos;
  EXPECT_TRUE(stopped || kept) << c.what << ": neither an error stop nor a word of the listing\n"
                               << result.screen;
  EXPECT_TRUE(whole_prefix(job.file("JOB.DAT"), undisturbed.file("JOB.DAT"), kDat)) << c.what;
  EXPECT_TRUE(whole_prefix(job.file("JOB.CTL"), undisturbed.file("JOB.CTL"), kCtl)) << c.what;
}

const PrinterCase kPrinterCases[] = {
    {"a directory", "/"},
    {"a device that is always full", "/dev/full"},
    {"a path that does not exist", "/nonexistent/dir/lpt1"},
};

INSTANTIATE_TEST_SUITE_P(Faults, FailingPrinter, ::testing::ValuesIn(kPrinterCases));

// ---------------------------------------------------------------------------
// An error stop in a real terminal leaves the terminal as it found it.

TEST(Faults, ErrorStopInATerminalRestoresIt) {
  Job job(small_job());
  testing::PtySession::Options options;
  options.directory = job.dir();
  options.environment = {{"SURVEY_DRIVE_C", job.dir().string()},
                         {"SURVEY_LPT1", (job.dir() / "LPT1.PRN").string()}};
  testing::PtySession pty({testing::program_path("forlundi").string()}, options);
  const termios before = pty.tty_modes();
  ASSERT_TRUE(pty.wait_for_screen_text("( Q ) to Exit")) << pty.screen_dump();
  pty.send("xN\rJOB.RAW\rNO\\SUCH\\DIR\\JOB\r");
  EXPECT_TRUE(pty.wait_for_screen_text("Error 76  at pgm-ctr:")) << pty.screen_dump();
  ASSERT_TRUE(pty.wait_exit()) << pty.screen_dump();
  EXPECT_TRUE(testing::same_tty_modes(before, pty.tty_modes()))
      << testing::describe_tty_modes(before) << "\n"
      << testing::describe_tty_modes(pty.tty_modes());
}

}  // namespace
}  // namespace survey
