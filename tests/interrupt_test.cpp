// The raw reader and the reduction on a large job (20000 observations),
// stopped by SIGINT, SIGTERM or SIGKILL at moments drawn from a fixed seed,
// in stream mode and in a real terminal. Whatever the moment, the DAT, CTL,
// FRD and NEH files hold whole records only, each the same as an
// uninterrupted run writes it, and the next program reads them without an
// error stop. In a terminal, SIGINT and SIGTERM leave the tty's modes as
// they were; after SIGKILL, which no program can catch, the shell around
// the program puts them back, as a user's shell would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/child_program.h"
#include "tests/support/pty_session.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::ChildOptions;
using testing::ChildProgram;
using testing::read_bytes;
using testing::whole_prefix;

constexpr std::size_t kDat = 40, kCtl = 80, kFrd = 80, kNeh = 24;
constexpr int kTrials = 3;

std::string file_of(const fs::path& dir, const char* name) {
  return fs::exists(dir / name) ? read_bytes(dir / name) : std::string();
}

void run_to_end(const fs::path& dir, const char* program, std::string_view keys) {
  ChildOptions options;
  options.directory = dir;
  options.keys = keys;
  const testing::ChildResult result = testing::run_child(program, options);
  if (result.exit_code() != 0)
    throw std::runtime_error(std::string(program) + " failed on the job:\n" + result.screen);
}

void copy_job(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(from))
    fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
}

// The job as each program finds it, and what uninterrupted runs make of it:
// made once for all the tests.
struct Jobs {
  testing::TempDir fresh, after_forlundi, reference;
  Jobs() {
    testing::write_job(fresh.path(), testing::generate_job(40, 500, 11));
    copy_job(fresh.path(), reference.path());
    run_to_end(reference.path(), "forlundi", testing::kForlundiKeys);
    copy_job(reference.path(), after_forlundi.path());
    run_to_end(reference.path(), "quenzia", testing::kQuenziaKeys);
  }
};

const Jobs& jobs() {
  static const Jobs made;
  return made;
}

void next_program_reads(const fs::path& dir, const char* next, std::string_view keys,
                        const std::string& trial) {
  ChildOptions options;
  options.directory = dir;
  options.keys = keys;
  EXPECT_TRUE(testing::ended_cleanly(testing::run_child(next, options))) << trial << ": " << next;
}

// What the stop left: whole records, each as the uninterrupted run wrote
// it, and files the next program reads. True when the stop fell inside the
// work (the last file written is shorter than the uninterrupted run's).
bool check_files(const fs::path& dir, const std::string& program, const std::string& trial) {
  const fs::path& ref = jobs().reference.path();
  const char* last = program == "forlundi" ? "JOB.FRD" : "JOB.NEH";
  const bool cut = file_of(dir, last).size() < file_of(ref, last).size();
  if (program == "forlundi") {
    EXPECT_TRUE(whole_prefix(file_of(dir, "JOB.DAT"), file_of(ref, "JOB.DAT"), kDat)) << trial;
    EXPECT_TRUE(whole_prefix(file_of(dir, "JOB.CTL"), file_of(ref, "JOB.CTL"), kCtl)) << trial;
    EXPECT_TRUE(whole_prefix(file_of(dir, "JOB.FRD"), file_of(ref, "JOB.FRD"), kFrd)) << trial;
    // Stopped before the job was opened, there is nothing to reduce.
    if (fs::exists(dir / "JOB.DAT"))
      next_program_reads(dir, "quenzia", testing::kQuenziaKeys, trial);
  } else {
    EXPECT_TRUE(whole_prefix(file_of(dir, "JOB.NEH"), file_of(ref, "JOB.NEH"), kNeh)) << trial;
    if (!fs::exists(dir / "JOB.NEH")) return cut;  // stopped before the NEH file was made
    next_program_reads(dir, "dorvanti", testing::kDorvantiKeys, trial);
    EXPECT_EQ(file_of(dir, "JOB.XYZ").size() / 71, file_of(dir, "JOB.NEH").size() / kNeh) << trial;
  }
  return cut;
}

struct StopCase {
  const char* program;
  int signal;
};

std::string signal_name(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGKILL";
}

class InterruptedRun : public ::testing::TestWithParam<StopCase> {
 protected:
  // The job as the program to be stopped finds it, in a fresh directory.
  void lay_out(const fs::path& dir) const {
    const bool raw_reader = std::string(GetParam().program) == "forlundi";
    copy_job(raw_reader ? jobs().fresh.path() : jobs().after_forlundi.path(), dir);
  }
  std::string keys() const {
    return std::string(GetParam().program) == "forlundi" ? std::string(testing::kForlundiKeys)
                                                         : std::string(testing::kQuenziaKeys);
  }
  // The moments of the stops: seeded by the case, spread over the run's
  // work (the runs end with a pause of two seconds after it).
  std::vector<int> moments_ms(int range_ms) const {
    std::mt19937 random(static_cast<unsigned>(GetParam().signal * 131 + GetParam().program[0]));
    std::uniform_int_distribution<int> moment(0, range_ms);
    std::vector<int> moments;
    for (int i = 0; i < kTrials; ++i) moments.push_back(moment(random));
    return moments;
  }
};

TEST_P(InterruptedRun, InStreamModeLeavesWholeRecords) {
  const StopCase& c = GetParam();
  int cut = 0;
  for (int moment : moments_ms(250)) {
    const std::string trial = std::string(c.program) + " stopped by " + signal_name(c.signal) +
                              " after " + std::to_string(moment) + " ms";
    testing::TempDir dir;
    lay_out(dir.path());
    ChildOptions options;
    options.directory = dir.path();
    options.keys = keys();
    ChildProgram child(c.program, options);
    child.wait(moment);  // reads its screen meanwhile
    child.signal(c.signal);
    ASSERT_TRUE(child.wait(20000)) << trial;
    cut += check_files(dir.path(), c.program, trial) ? 1 : 0;
  }
  RecordProperty("stops_inside_the_work", cut);
}

// In a terminal: the program runs under a shell that notes the tty's modes
// and, after a SIGKILL only, puts them back.
TEST_P(InterruptedRun, InATerminalRestoresTheTtyAndLeavesWholeRecords) {
  const StopCase& c = GetParam();
  int cut = 0;
  for (int moment : moments_ms(400)) {
    const std::string trial = std::string(c.program) + " in a terminal stopped by " +
                              signal_name(c.signal) + " after " + std::to_string(moment) + " ms";
    testing::TempDir dir;
    lay_out(dir.path());
    testing::PtySession::Options options;
    options.directory = dir.path();
    options.environment = {{"SURVEY_DRIVE_C", dir.path().string()},
                           {"SURVEY_LPT1", (dir.path() / "LPT1.PRN").string()}};
    const std::string script =
        "saved=$(stty -g); \"$0\"; [ \"$1\" = restore ] && stty \"$saved\"; echo STOPPED; "
        "read done";
    testing::PtySession pty({"/bin/sh", "-c", script, testing::program_path(c.program).string(),
                             c.signal == SIGKILL ? "restore" : "keep"},
                            options);
    const termios before = pty.initial_tty_modes();
    ASSERT_TRUE(pty.wait_for_screen_text("( Q ) to ")) << trial << "\n" << pty.screen_dump();
    std::string typed = keys();
    for (char& k : typed)
      if (k == '\n') k = '\r';
    pty.send(typed);
    pty.pump(moment);
    // The program is the shell's one child.
    const fs::path children =
        "/proc/" + std::to_string(pty.pid()) + "/task/" + std::to_string(pty.pid()) + "/children";
    pid_t program = 0;
    std::ifstream(children) >> program;
    if (program > 0) ::kill(program, c.signal);
    ASSERT_TRUE(pty.wait_for_screen_text("STOPPED", 20000)) << trial << "\n" << pty.screen_dump();
    EXPECT_TRUE(testing::same_tty_modes(before, pty.tty_modes()))
        << trial << "\nbefore " << testing::describe_tty_modes(before) << "\nafter  "
        << testing::describe_tty_modes(pty.tty_modes());
    pty.send("\r");
    pty.wait_exit();
    cut += check_files(dir.path(), c.program, trial) ? 1 : 0;
  }
  RecordProperty("stops_inside_the_work", cut);
}

const StopCase kStopCases[] = {
    {"forlundi", SIGINT}, {"forlundi", SIGTERM}, {"forlundi", SIGKILL},
    {"quenzia", SIGINT},  {"quenzia", SIGTERM},  {"quenzia", SIGKILL},
};

INSTANTIATE_TEST_SUITE_P(Interruption, InterruptedRun, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) {
                           return std::string(info.param.program) + "_" +
                                  signal_name(info.param.signal);
                         });

// The signals caught by the process, from /proc: bit n - 1 for signal n.
unsigned long long caught_signals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigCgt:")) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

// A run without a terminal catches the signals that end it, so one that
// comes during a record's write takes effect after it (left to the
// default, the kernel may end the run between the pages of a record that
// straddles two); Ctrl-Z and resizes, which concern a terminal, it leaves
// alone. Caught, SIGTERM still ends the run as SIGTERM.
TEST(InterruptedStream, EndingSignalsAreCaughtAndStillEndTheRun) {
  testing::TempDir dir;
  copy_job(jobs().fresh.path(), dir.path());
  ChildOptions options;
  options.directory = dir.path();
  options.keys = testing::kForlundiKeys;
  ChildProgram child("forlundi", options);
  unsigned long long caught = 0;
  for (int tries = 0; tries < 200 && (caught & (1ULL << (SIGTERM - 1))) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    caught = caught_signals(child.pid());
  }
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    EXPECT_NE(caught & (1ULL << (signal - 1)), 0U) << signal_name(signal) << " " << signal;
  for (const int signal : {SIGTSTP, SIGWINCH})
    EXPECT_EQ(caught & (1ULL << (signal - 1)), 0U) << signal;
  child.signal(SIGTERM);
  const std::optional<int> status = child.wait(20000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
}

}  // namespace
}  // namespace survey
