// A built program of the suite run as a child process in stream mode, the
// way a script starts it, with the faults the robustness tests need: keys on
// standard input, the screen (standard output and error) kept in a file, a
// working directory that is also drive C:, extra settings, a limit on the
// size of the files it writes (SIGXFSZ ignored, so a write past it fails
// with EFBIG as on a full disk) and, for a test running as root, the
// unprivileged user nobody, for whom permissions count (a test that does
// not run as root runs the child as itself).
//
// Also the files of a generated survey job of any size (raw file, STN file,
// code tables), so that tests can run the programs on thousands of
// observations. Failures to start are thrown as std::runtime_error.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/job_fixtures.h"
#include "tests/support/test_tool.h"

namespace survey::testing {

struct ChildOptions {
  std::filesystem::path directory;  // the working directory and drive C:
  std::string keys;                 // standard input
  // Settings added to the environment (SURVEY_LPT1 is a file LPT1.PRN in
  // the directory unless given here).
  std::vector<std::pair<std::string, std::string>> environment;
  std::optional<std::uint64_t> file_size_limit;  // bytes
  bool as_nobody = false;
  // Standard descriptors (0, 1, 2) closed when the program starts, as a
  // shell's `<&-` or `>&-` leaves them.
  std::vector<int> closed;
};

class ChildProgram {
 public:
  // Starts the program (a name in SURVEY_BIN_DIR) at once.
  ChildProgram(std::string_view program, const ChildOptions& options);
  // A child still running is killed.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const;
  // The wait status once the child has ended, or nothing on time-out.
  std::optional<int> wait(int timeout_ms = 60000);
  // Everything the child wrote to its standard output and error so far.
  const std::string& screen();

 private:
  void drain();

  TempDir io_;  // the keys file, outside the job's directory
  pid_t pid_ = -1;
  int screen_pipe_ = -1;  // a pipe, which no file size limit cuts short
  std::string screen_;
  std::optional<int> status_;
};

struct ChildResult {
  std::optional<int> status;  // nothing: it did not end in time (and was killed)
  std::string screen;
  // The exit code, or -1 when the child did not exit normally.
  int exit_code() const;
};

// Holds when the child exited with 0, without an error stop and without a
// report of the sanitizers.
::testing::AssertionResult ended_cleanly(const ChildResult& result);

// Holds when the child exited (not by a signal) through the error stop of
// `number`: "Error <number>  at pgm-ctr:" on its screen.
::testing::AssertionResult error_stop(const ChildResult& result, int number);

ChildResult run_child(std::string_view program, const ChildOptions& options,
                      int timeout_ms = 60000);

// The user nobody (uid, gid); a file given to nobody (when running as
// root; otherwise the file stays the test's own).
std::pair<uid_t, gid_t> nobody_ids();
void give_to_nobody(const std::filesystem::path& path);

// A generated job: `stations` stations of `points` observations each.
// Station k stands at N 10000 + 100 k, E 20000 + 50 k with instrument height
// 1.5 and is oriented on its ROs A<k> (due north, 1000 away, observed at
// direction 0) and B<k> (due east, observed at 90), so its bearing
// correction is 0; every point lies 10 to 500 away at zenith 90 in a
// direction and with a code drawn from `seed`. The raw file is what the
// converters write: one record per line, every item followed by one blank.
struct GeneratedJob {
  std::string raw;
  std::string stn;  // S<k>, A<k> and B<k> with their coordinates
  int observations = 0;
};
GeneratedJob generate_job(int stations, int points, std::uint32_t seed);

// The raw file JOB.RAW, CTRL.STN, PCOD.TXT and ACBK.TXT (name, bytes).
std::vector<std::pair<std::string, std::string>> job_files(const GeneratedJob& job);
// Writes them into `dir`.
void write_job(const std::filesystem::path& dir, const GeneratedJob& job);

// Holds when `part` is made of whole records of `length` bytes (whole CR
// LF lines when `length` is 0) and is the start of `whole`: what a run cut
// short may leave of the file an uninterrupted run writes.
::testing::AssertionResult whole_prefix(const std::string& part, const std::string& whole,
                                        std::size_t length);

// The keys of one run over that job: FORLUNDI reads JOB.RAW into job JOB
// with CTRL.STN; QUENZIA reduces job JOB into JOB.NEH; DORVANTI exports
// JOB.NEH from point 1. No printing.
constexpr std::string_view kForlundiKeys = "xN\nJOB.RAW\nJOB\nCTRL\n";
constexpr std::string_view kQuenziaKeys = "xN\nJOB\nJOB\n";
constexpr std::string_view kDorvantiKeys = "xJOB\n1\n";

}  // namespace survey::testing
