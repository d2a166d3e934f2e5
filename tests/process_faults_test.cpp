// Faults a tool meets as a process, where what the user is told must match
// what the files hold: a full disk under the reduction's listing, a printer
// pipe whose reader goes away, standard descriptors closed at start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_program.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::ChildOptions;
using testing::ChildResult;
using testing::kForlundiKeys;
using testing::kQuenziaKeys;
using testing::read_bytes;

constexpr std::size_t kNeh = 24;

::testing::AssertionResult error_stop(const ChildResult& result, int number) {
  if (!result.status) return ::testing::AssertionFailure() << "did not end";
  if (!WIFEXITED(*result.status))
    return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(*result.status);
  const std::string text = "Error " + std::to_string(number) + "  at pgm-ctr:";
  if (result.screen.find(text) == std::string::npos)
    return ::testing::AssertionFailure() << "no \"" << text << "\" in:\n" << result.screen;
  return ::testing::AssertionSuccess();
}

// A generated job in a directory of its own.
class JobDir {
 public:
  JobDir() { testing::write_job(dir(), testing::generate_job(2, 30, 7)); }
  const fs::path& dir() const { return dir_.path(); }
  ChildResult run(std::string_view program, std::string_view keys,
                  ChildOptions options = {}) const {
    options.directory = dir();
    options.keys = keys;
    return testing::run_child(program, options);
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

}  // namespace
}  // namespace survey
