// Faults a tool meets as a process, where what the user is told must match
// what the files hold: a full disk under the reduction's listing, a printer
// pipe whose reader goes away, standard descriptors closed at start, a raw
// reader killed before it has rebuilt the FRD file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/support/pty_session.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::ChildOptions;
using testing::ChildResult;
using testing::kForlundiKeys;
using testing::kQuenziaKeys;
using testing::PtySession;
using testing::read_bytes;

constexpr std::size_t kNeh = 24;


// A generated job in a directory of its own.
class JobDir {
 public:
  explicit JobDir(int points = 30) {
    testing::write_job(dir(), testing::generate_job(2, points, 7));
  }
  const fs::path& dir() const { return dir_.path(); }
  ChildResult run(std::string_view program, std::string_view keys, ChildOptions options = {},
                  int timeout_ms = 60000) const {
    options.directory = dir();
    options.keys = keys;
    return testing::run_child(program, options, timeout_ms);
  }

 private:
  testing::TempDir dir_;
};

// The listing's line of point `number` (its number right-aligned in four
// columns), or "" when the screen has none.
std::string point_line(const std::string& screen, int number) {
  std::string head = std::to_string(number);
  head.insert(0, 4 - head.size(), ' ');
  head += "  ";
  for (std::size_t at = 0; at < screen.size();) {
    const std::size_t end = screen.find('\n', at);
    const std::string line = screen.substr(at, end - at);
    if (line.rfind(head, 0) == 0) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

// The disk fills inside point 8: the screen lists the seven points the NEH
// file holds and not the one it could not store.
TEST(ProcessFaults, ReductionListsOnlyThePointsTheDiskTook) {
  JobDir job;
  ASSERT_TRUE(testing::ended_cleanly(job.run("forlundi", kForlundiKeys)));
  ChildOptions limited;
  limited.file_size_limit = 7 * kNeh + 13;
  const ChildResult result = job.run("quenzia", kQuenziaKeys, limited);
  ASSERT_TRUE(error_stop(result, 61));
  EXPECT_EQ(read_bytes(job.dir() / "JOB.NEH").size() / kNeh, 7u);
  EXPECT_NE(point_line(result.screen, 7), "") << result.screen;
  EXPECT_EQ(point_line(result.screen, 8), "") << result.screen;
}

// The printer is a pipe whose reader goes away in the middle of the
// listing: the next line's write fails, which is the printer's input/output
// error (57) with the listing kept in QUENZIA.PRN, not a silent end by
// SIGPIPE.
TEST(ProcessFaults, PrinterPipeWhoseReaderGoesAwayIsError57WithTheListingKept) {
  constexpr std::string_view kPrintingKeys = "xy\nJOB\nJOB\n";
  JobDir job(100), undisturbed(100);
  for (const JobDir* j : {&job, &undisturbed})
    ASSERT_TRUE(testing::ended_cleanly(j->run("forlundi", kForlundiKeys)));
  ASSERT_TRUE(testing::ended_cleanly(undisturbed.run("quenzia", kPrintingKeys)));
  const std::string listing = read_bytes(undisturbed.dir() / "LPT1.PRN");

  const fs::path fifo = job.dir() / "PRINTER.PIPE";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader is there before the run (so the printer opens at once) and
  // holds one page of the pipe: the listing is several times longer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  ASSERT_GT(listing.size(), 3 * 4096u);

  ChildOptions options;
  options.directory = job.dir();
  options.keys = kPrintingKeys;
  options.environment = {{"SURVEY_LPT1", fifo.string()}};
  testing::ChildProgram quenzia("quenzia", options);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int waiting = 0;
  while ((::ioctl(reader, FIONREAD, &waiting) != 0 || waiting < 1024) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(waiting, 1024) << "the listing never reached the pipe";
  ::close(reader);  // the printer goes away

  ChildResult result{quenzia.wait(30000), quenzia.screen()};
  EXPECT_TRUE(error_stop(result, 57));
  const fs::path kept = job.dir() / "QUENZIA.PRN";
  ASSERT_TRUE(fs::exists(kept)) << result.screen;
  const std::string kept_listing = read_bytes(kept);
  EXPECT_TRUE(testing::whole_prefix(kept_listing, listing, 0));
  EXPECT_GT(kept_listing.size(), static_cast<std::size_t>(waiting));
}

// A standard descriptor closed at start is opened on /dev/null: a closed
// input reads as an empty one, so every program stops at its first key with
// error 62 instead of waiting forever; closed outputs let the run go on.
TEST(ProcessFaults, ClosedStandardDescriptorsActAsDevNull) {
  struct Case {
    const char* program;
    std::string_view keys;
    std::vector<int> closed;
    int exit_code;
  };
  const Case cases[] = {
      {"sulvane", "", {0}, 1},
      {"pirloth", "", {0}, 1},
      {"forlundi", "", {0}, 1},
      {"quenzia", "", {0}, 1},
      {"dorvanti", "", {0}, 1},
      {"kvtw", "", {0}, 1},
      {"forlundi", kForlundiKeys, {1}, 0},
      {"forlundi", kForlundiKeys, {1, 2}, 0},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.program) + " closed " + std::to_string(c.closed[0]) +
                             (c.closed.size() > 1 ? "+" : "");
    JobDir job;
    testing::write_bytes(job.dir() / "CHKLIST.KVT", "KVTW-RUN\r\n");
    ChildOptions options;
    options.closed = c.closed;
    const ChildResult result = job.run(c.program, c.keys, options, 10000);
    ASSERT_TRUE(result.status) << what << ": did not end";
    EXPECT_EQ(result.exit_code(), c.exit_code) << what << "\n" << result.screen;
    if (c.closed[0] == 0) {
      EXPECT_NE(result.screen.find("Error 62  at pgm-ctr:"), std::string::npos)
          << what << "\n" << result.screen;
    } else {
      EXPECT_GT(fs::file_size(job.dir() / "JOB.DAT"), 0u) << what;
    }
  }
}

// ---------------------------------------------------------------------------
// A raw reader killed in the middle of a second run into a job: the FRD
// file is still the first run's, whole, never new records for the first
// stations and old ones after them.

constexpr std::size_t kStnRecord = 32, kFrdRecord = 80, kCtlRecord = 80;

class KilledRawReader : public ::testing::Test {
 protected:
  // A job of two stations of 100 observations, read once; for the second
  // run the STN file moves S1 (so its FRD record changes) and no longer
  // holds S2 (so orienting the stations stops at station 2 to ask for it).
  void SetUp() override {
    ASSERT_TRUE(testing::ended_cleanly(job_.run("forlundi", kForlundiKeys)));
    first_frd_ = read_bytes(job_.dir() / "JOB.FRD");
    ASSERT_EQ(first_frd_.size(), 2 * kFrdRecord);
    std::string stn = read_bytes(job_.dir() / "CTRL.STN");
    stn[8] = static_cast<char>(stn[8] ^ 0x10);  // S1's northing, low bits
    stn.erase(3 * kStnRecord, kStnRecord);      // S2
    testing::write_bytes(job_.dir() / "CTRL.STN", stn);
  }
  std::size_t records(const char* name, std::size_t length) const {
    return fs::file_size(job_.dir() / name) / length;
  }

  JobDir job_{100};
  std::string first_frd_;
};

// Killed while orienting the stations, as it asks for the coordinates of S2: the CTL file
// has the second run's stations, the FRD file is the first run's.
TEST_F(KilledRawReader, WhileOrientingTheStationsLeavesThePreviousFrdFile) {
  PtySession::Options options;
  options.directory = job_.dir();
  options.environment = {{"SURVEY_DRIVE_C", job_.dir().string()}};
  PtySession pty({testing::program_path("forlundi").string()}, options);
  const std::pair<const char*, const char*> steps[] = {
      {"( Q ) to Exit", "x"},
      {"(Y/N)=", "N\r"},
      {"Raw Data File name=", "JOB.RAW\r"},
      {"DAT File Name=", "JOB\r"},
      {"STN File Name=", "CTRL\r"},
      {"Read it into the job again (Y/N)=", "Y\r"}};
  for (const auto& [shown, keys] : steps) {
    ASSERT_TRUE(pty.wait_for_screen_text(shown)) << pty.screen_dump();
    pty.send(keys);
  }
  ASSERT_TRUE(pty.wait_for_screen_text("Not Found")) << pty.screen_dump();
  ASSERT_TRUE(pty.wait_for_screen_text("N=")) << pty.screen_dump();
  pty.signal(SIGKILL);
  ASSERT_TRUE(pty.wait_exit());
  EXPECT_EQ(records("JOB.CTL", kCtlRecord), 4u);
  EXPECT_EQ(read_bytes(job_.dir() / "JOB.FRD"), first_frd_);
}

// Killed while recording the observations, as its listing waits for a printer pipe that takes
// nothing more: the DAT file is part-way, the FRD file the first run's.
TEST_F(KilledRawReader, WhileRecordingTheObservationsLeavesThePreviousFrdFile) {
  const fs::path fifo = job_.dir() / "PRINTER.PIPE";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  ChildOptions options;
  options.directory = job_.dir();
  options.keys = "xy\nJOB.RAW\nJOB\nCTRL\nY\n";
  options.environment = {{"SURVEY_LPT1", fifo.string()}};
  testing::ChildProgram forlundi("forlundi", options);
  // The pipe full: the listing of the first observations is in it, and the
  // run waits for room.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int waiting = 0;
  while ((::ioctl(reader, FIONREAD, &waiting) != 0 || waiting < 3072) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(waiting, 3072) << forlundi.screen();
  forlundi.signal(SIGKILL);
  ASSERT_TRUE(forlundi.wait());
  ::close(reader);
  EXPECT_LT(records("JOB.DAT", 40), 400u);  // the second run had not read it all
  EXPECT_EQ(read_bytes(job_.dir() / "JOB.FRD"), first_frd_);
}

}  // namespace
}  // namespace survey
