// Runs started together into one job or one NEH file: each run holds the
// lock on the files it writes, so the runs follow one another. In each of
// 20 rounds, 10 raw readers into one job and 10 reductions into one NEH
// file are released at the same moment (each waits for one byte of one
// FIFO, and the test writes ten at once). The job then holds exactly the
// sum of the runs' records, each run's records together and byte-equal to
// those of a lone run (the CTL records but for the first DAT record, which
// says where the run started), and so does the NEH file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/job_files.h"
#include "tests/support/child_program.h"
#include "tests/support/pty_session.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::GeneratedJob;
using testing::read_bytes;
using testing::write_bytes;

constexpr int kRounds = 20;
constexpr int kRuns = 10;

// A run of `program` in `dir` that starts once it has read one byte of the
// FIFO GO, with its keys from the file `keys`.
pid_t start_waiting(const fs::path& dir, const std::string& program, const std::string& keys) {
  const std::string binary = testing::program_path(program).string();
  const std::string script =
      "dd if=GO of=/dev/null bs=1 count=1 status=none && exec \"$0\" <\"$1\" >/dev/null 2>&1";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::setenv("SURVEY_DRIVE_C", dir.c_str(), 1);
    ::execl("/bin/sh", "sh", "-c", script.c_str(), binary.c_str(), keys.c_str(), nullptr);
    ::_exit(127);
  }
  return pid;
}

// The records of `bytes` in runs of `per_run` bytes.
std::vector<std::string> chunks(const std::string& bytes, std::size_t per_run) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < bytes.size(); at += per_run)
    parts.push_back(bytes.substr(at, per_run));
  return parts;
}

// A CTL record with its first DAT record blanked.
std::string without_first_dat_record(std::string ctl) {
  for (std::size_t at = 0; at + kCtlRecordLength <= ctl.size(); at += kCtlRecordLength)
    ctl.replace(at + 2 * kCtlFieldWidth, kCtlFieldWidth, kCtlFieldWidth, ' ');
  return ctl;
}

class Round {
 public:
  explicit Round(const GeneratedJob& job) {
    testing::write_job(dir(), job);
    for (int k = 1; k <= kRuns; ++k) {
      write_bytes(dir() / ("RAW" + std::to_string(k) + ".RAW"), job.raw);
      // Every run reads the same records: each but the first into the job
      // is asked whether to read them in again, and goes on with Y (the
      // first leaves its Y unread).
      write_bytes(dir() / ("F" + std::to_string(k) + ".KEYS"),
                  "xN\nRAW" + std::to_string(k) + ".RAW\nJOB\nCTRL\nY\n");
    }
    write_bytes(dir() / "Q.KEYS", "xN\nPTS\nREDUCED\n");
    EXPECT_EQ(::mkfifo((dir() / "GO").c_str(), 0600), 0);
  }
  const fs::path& dir() const { return dir_.path(); }

  // Starts every run, releases them together and waits for them all.
  void run(const std::vector<std::pair<std::string, std::string>>& runs) {
    // Held open for writing throughout, so that a run that opens the FIFO
    // late still finds a writer and its byte.
    const int go = ::open((dir() / "GO").c_str(), O_RDWR);
    ASSERT_GE(go, 0);
    std::vector<pid_t> pids;
    for (const auto& [program, keys] : runs) pids.push_back(start_waiting(dir(), program, keys));
    const std::string bytes(runs.size(), 'x');
    ASSERT_EQ(::write(go, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    for (const pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run failed: " << status;
    }
    ::close(go);
  }

 private:
  testing::TempDir dir_;
};

TEST(Concurrency, RunsStartedTogetherIntoOneJobAndOneNehFileFollowOneAnother) {
  const GeneratedJob job = testing::generate_job(3, 40, 11);
  // A lone run of each, for the records one run writes.
  Round lone(job);
  lone.run({{"forlundi", "F1.KEYS"}});
  const std::string dat = read_bytes(lone.dir() / "JOB.DAT");
  const std::string ctl = read_bytes(lone.dir() / "JOB.CTL");
  for (const char* ext : {".DAT", ".CTL", ".FRD"})
    fs::copy_file(lone.dir() / (std::string("JOB") + ext),
                  lone.dir() / (std::string("REDUCED") + ext));
  lone.run({{"quenzia", "Q.KEYS"}});
  const std::string neh = read_bytes(lone.dir() / "PTS.NEH");
  ASSERT_EQ(dat.size(), 120u * kDatRecordLength);
  ASSERT_EQ(neh.size(), 120u * kNehRecordLength);

  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Round r(job);
    for (const char* ext : {".DAT", ".CTL", ".FRD"})
      fs::copy_file(lone.dir() / (std::string("REDUCED") + ext),
                    r.dir() / (std::string("REDUCED") + ext));
    std::vector<std::pair<std::string, std::string>> runs;
    for (int k = 1; k <= kRuns; ++k) {
      runs.emplace_back("forlundi", "F" + std::to_string(k) + ".KEYS");
      runs.emplace_back("quenzia", "Q.KEYS");
    }
    r.run(runs);

    const std::string all_dat = read_bytes(r.dir() / "JOB.DAT");
    const std::string all_ctl = read_bytes(r.dir() / "JOB.CTL");
    const std::string all_neh = read_bytes(r.dir() / "PTS.NEH");
    ASSERT_EQ(all_dat.size(), kRuns * dat.size());
    ASSERT_EQ(all_ctl.size(), kRuns * ctl.size());
    ASSERT_EQ(all_neh.size(), kRuns * neh.size());
    for (const std::string& part : chunks(all_dat, dat.size())) EXPECT_EQ(part, dat);
    for (const std::string& part : chunks(all_ctl, ctl.size()))
      EXPECT_EQ(without_first_dat_record(part), without_first_dat_record(ctl));
    for (const std::string& part : chunks(all_neh, neh.size())) EXPECT_EQ(part, neh);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace survey
