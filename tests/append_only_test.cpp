// The append-only promise of the job files, over random sequences of runs
// (from a fixed seed): raw reader runs of new and of already read raw files
// into one job, reductions of the job into one NEH file and exports of it.
// After every run each DAT, CTL and NEH record written before is unchanged,
// byte for byte, and the files grew by whole records: the DAT file by the
// run's observations, the CTL file by its stations, the NEH file by every
// observation of the job. The FRD file is rebuilt by design: one record per
// CTL record.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/child_program.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::ChildOptions;
using testing::read_bytes;

constexpr std::size_t kDat = 40, kCtl = 80, kFrd = 80, kNeh = 24;
constexpr int kRunsPerSequence = 10;

class Office {
 public:
  Office() {
    // Stations 1 to 3 with their ROs: every raw file below uses some of them.
    testing::write_job(dir(), testing::generate_job(3, 1, 0));
    fs::remove(dir() / "JOB.RAW");
  }
  const fs::path& dir() const { return dir_.path(); }
  std::string file(const char* name) const {
    return fs::exists(dir() / name) ? read_bytes(dir() / name) : std::string();
  }
  void run(const char* program, const std::string& keys, const std::string& step) const {
    ChildOptions options;
    options.directory = dir();
    options.keys = keys;
    ASSERT_TRUE(testing::ended_cleanly(testing::run_child(program, options))) << step;
  }

 private:
  testing::TempDir dir_;
};

::testing::AssertionResult appended(const std::string& before, const std::string& after,
                                    std::size_t length, std::size_t new_records) {
  if (after.compare(0, before.size(), before) != 0 || after.size() < before.size())
    return ::testing::AssertionFailure() << "a record written before was changed";
  if (after.size() != before.size() + new_records * length)
    return ::testing::AssertionFailure() << "grew by " << after.size() - before.size()
                                         << " bytes, not " << new_records << " records";
  return ::testing::AssertionSuccess();
}

class AppendOnly : public ::testing::TestWithParam<unsigned> {};

TEST_P(AppendOnly, NoRecordOnceWrittenEverChanges) {
  std::mt19937 random(GetParam());
  Office office;
  struct RawFile {
    std::string name;
    int stations, observations;
  };
  std::vector<RawFile> raw_files;
  std::size_t job_observations = 0;

  for (int run = 1; run <= kRunsPerSequence; ++run) {
    const std::string dat = office.file("JOB.DAT"), ctl = office.file("JOB.CTL");
    const std::string neh = office.file("JOB.NEH");
    int action = std::uniform_int_distribution<int>(0, 5)(random);
    if (action == 5 && !fs::exists(office.dir() / "JOB.NEH")) action = 3;  // nothing to export
    std::string step = "run " + std::to_string(run) + " of sequence " + std::to_string(GetParam());

    if (action <= 2 || raw_files.empty()) {
      // The raw reader: a new raw file, or one it read before.
      const bool again = action == 2 && !raw_files.empty();
      RawFile raw;
      if (again) {
        raw =
            raw_files[std::uniform_int_distribution<std::size_t>(0, raw_files.size() - 1)(random)];
      } else {
        const int stations = std::uniform_int_distribution<int>(1, 3)(random);
        const int points = std::uniform_int_distribution<int>(1, 20)(random);
        const testing::GeneratedJob job = testing::generate_job(stations, points, random());
        raw = {"RAW" + std::to_string(run) + ".RAW", stations, job.observations};
        testing::write_bytes(office.dir() / raw.name, job.raw);
        raw_files.push_back(raw);
      }
      step += ": FORLUNDI reads " + raw.name;
      // A raw file read before is read in again only on a Y to the question.
      office.run("forlundi", "xN\n" + raw.name + "\nJOB\nCTRL\n" + (again ? "Y\n" : ""), step);
      job_observations += raw.observations;
      EXPECT_TRUE(appended(dat, office.file("JOB.DAT"), kDat, raw.observations)) << step << " DAT";
      EXPECT_TRUE(appended(ctl, office.file("JOB.CTL"), kCtl, raw.stations)) << step << " CTL";
      EXPECT_EQ(office.file("JOB.FRD").size() / kFrd, office.file("JOB.CTL").size() / kCtl) << step;
    } else if (action <= 4) {
      step += ": QUENZIA reduces the job";
      office.run("quenzia", std::string(testing::kQuenziaKeys), step);
      EXPECT_TRUE(appended(neh, office.file("JOB.NEH"), kNeh, job_observations)) << step;
    } else {
      step += ": DORVANTI exports the points";
      office.run("dorvanti", std::string(testing::kDorvantiKeys), step);
      EXPECT_EQ(office.file("JOB.NEH"), neh) << step;
    }
    EXPECT_EQ(office.file("JOB.DAT").size() % kDat, 0u) << step;
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, AppendOnly, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace survey
