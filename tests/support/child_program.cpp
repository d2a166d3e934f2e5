#include "tests/support/child_program.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "common/random_file.h"
#include "tests/support/pty_session.h"

namespace survey::testing {

namespace fs = std::filesystem;

std::pair<uid_t, gid_t> nobody_ids() {
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) throw std::runtime_error("no user nobody");
  return {entry->pw_uid, entry->pw_gid};
}

void give_to_nobody(const fs::path& path) {
  if (::geteuid() != 0) return;  // an unprivileged test runs as its own user
  const auto [uid, gid] = nobody_ids();
  if (::chown(path.c_str(), uid, gid) != 0) throw std::runtime_error("chown " + path.string());
}

namespace {

// In the child, between fork and exec: only async-signal-safe calls, and
// any failure ends the child with status 127.
[[noreturn]] void start_child(const std::string& binary, const ChildOptions& options,
                              bool switch_user, int input, int output, uid_t uid, gid_t gid) {
  ::setpgid(0, 0);
  if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) ::_exit(127);
  if (::chdir(options.directory.c_str()) != 0) ::_exit(127);
  for (const int fd : options.closed) ::close(fd);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  if (options.file_size_limit) {
    // Ignored, SIGXFSZ would not end the program: the write fails (EFBIG).
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{*options.file_size_limit, *options.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
  }
  if (switch_user) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(127);
  }
  char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
  ::execv(binary.c_str(), argv);
  ::_exit(127);
}

}  // namespace

ChildProgram::ChildProgram(std::string_view program, const ChildOptions& options) {
  const std::string binary = program_path(program).string();
  if (!fs::exists(binary)) throw std::runtime_error(binary + " is not built");
  write_bytes(io_.path() / "keys", options.keys);
  const int input = ::open((io_.path() / "keys").c_str(), O_RDONLY | O_CLOEXEC);
  int pipe_ends[2];
  if (input < 0 || ::pipe2(pipe_ends, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot open the child's files");
  const int output = pipe_ends[1];
  screen_pipe_ = pipe_ends[0];
  ::fcntl(screen_pipe_, F_SETFL, O_NONBLOCK);
  uid_t uid = 0;
  gid_t gid = 0;
  const bool switch_user = options.as_nobody && ::geteuid() == 0;
  if (switch_user) std::tie(uid, gid) = nobody_ids();

  // The environment is prepared here: after fork only the exec follows.
  ::setenv("SURVEY_DRIVE_C", options.directory.c_str(), 1);
  ::setenv("SURVEY_LPT1", (options.directory / "LPT1.PRN").c_str(), 1);
  for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) start_child(binary, options, switch_user, input, output, uid, gid);
  ::close(input);
  ::close(output);
  ::unsetenv("SURVEY_DRIVE_C");
  ::unsetenv("SURVEY_LPT1");
  for (const auto& setting : options.environment) ::unsetenv(setting.first.c_str());
}

ChildProgram::~ChildProgram() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (screen_pipe_ >= 0) ::close(screen_pipe_);
}

void ChildProgram::signal(int number) const {
  if (pid_ > 0 && !status_) ::kill(pid_, number);
}

void ChildProgram::drain() {
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(screen_pipe_, buffer, sizeof buffer);
    if (count <= 0) return;
    screen_.append(buffer, static_cast<std::size_t>(count));
  }
}

std::optional<int> ChildProgram::wait(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!status_) {
    drain();
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  drain();
  return status_;
}

const std::string& ChildProgram::screen() {
  drain();
  return screen_;
}

int ChildResult::exit_code() const {
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

::testing::AssertionResult ended_cleanly(const ChildResult& result) {
  if (result.exit_code() != 0)
    return ::testing::AssertionFailure() << "exit " << result.exit_code() << "\n" << result.screen;
  for (const char* sign : {"Error", "Sanitizer", "runtime error"})
    if (result.screen.find(sign) != std::string::npos)
      return ::testing::AssertionFailure() << "\"" << sign << "\" on the screen:\n"
                                           << result.screen;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult error_stop(const ChildResult& result, int number) {
  if (!result.status) return ::testing::AssertionFailure() << "did not end";
  if (!WIFEXITED(*result.status))
    return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(*result.status);
  const std::string text = "Error " + std::to_string(number) + "  at pgm-ctr:";
  if (result.screen.find(text) == std::string::npos)
    return ::testing::AssertionFailure() << "no \"" << text << "\" in:\n" << result.screen;
  return ::testing::AssertionSuccess();
}

ChildResult run_child(std::string_view program, const ChildOptions& options, int timeout_ms) {
  ChildProgram child(program, options);
  ChildResult result;
  result.status = child.wait(timeout_ms);
  result.screen = child.screen();
  return result;
}

::testing::AssertionResult whole_prefix(const std::string& part, const std::string& whole,
                                        std::size_t length) {
  const bool whole_units =
      length > 0 ? part.size() % length == 0 : part.empty() || part.ends_with("\r\n");
  if (!whole_units)
    return ::testing::AssertionFailure()
           << "ends in a part-" << (length ? "record" : "line") << " (" << part.size() << " bytes)";
  if (part.size() > whole.size() || whole.compare(0, part.size(), part) != 0) {
    std::size_t at = 0;
    while (at < part.size() && at < whole.size() && part[at] == whole[at]) ++at;
    return ::testing::AssertionFailure()
           << "differs from the uninterrupted run's file at byte " << at << " of " << part.size();
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// A generated job

namespace {

std::string fixed(double value, int decimals) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

GeneratedJob generate_job(int stations, int points, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> distance(10, 500);
  std::uniform_int_distribution<int> degrees(0, 359);
  std::uniform_int_distribution<int> minutes(0, 59);
  std::uniform_int_distribution<int> code(1, 99);
  GeneratedJob job;
  for (int k = 1; k <= stations; ++k) {
    const double northing = 10000 + 100.0 * k;
    const double easting = 20000 + 50.0 * k;
    const std::string s = std::to_string(k);
    job.stn += stn_record("S" + s, northing, easting, 100);
    job.stn += stn_record("A" + s, northing + 1000, easting, 0);
    job.stn += stn_record("B" + s, northing, easting + 1000, 0);
    job.raw += "2=S" + s + " 3=1.5 \r\n";
    job.raw += "5=A" + s + " 4=10 21=0.0000 \r\n";
    job.raw += "5=B" + s + " 4=10 21=90.0000 \r\n";
    for (int p = 1; p <= points; ++p) {
      const int minute = minutes(random);
      const std::string direction = std::to_string(degrees(random)) + "." +
                                    (minute < 10 ? "0" : "") + std::to_string(minute) + "00";
      const int point_code = code(random);  // never 10, which marks an RO sighting
      job.raw += "5=" + std::to_string(k * 10000 + p) +
                 " 4=" + std::to_string(point_code == 10 ? 11 : point_code) +
                 " 6=1.300 7=" + direction + " 8=90.0000 9=" + fixed(distance(random), 3) + " \r\n";
      ++job.observations;
    }
  }
  return job;
}

std::vector<std::pair<std::string, std::string>> job_files(const GeneratedJob& job) {
  return {{"JOB.RAW", job.raw},
          {"CTRL.STN", job.stn},
          {"PCOD.TXT", code_table('P')},
          {"ACBK.TXT", code_table('A')}};
}

void write_job(const fs::path& dir, const GeneratedJob& job) {
  for (const auto& [name, bytes] : job_files(job)) write_bytes(dir / name, bytes);
}

}  // namespace survey::testing
