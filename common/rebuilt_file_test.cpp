#include "common/rebuilt_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/tool_error.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::error_of;
using testing::MemoryFileSystem;

constexpr int kLength = 4;

// Drive C: is the memory file system's /c.
class RebuiltFileTest : public ::testing::Test {
 protected:
  std::string records(const std::string& letters) {
    std::string out;
    for (char c : letters) out += std::string(kLength, c);
    return out;
  }
  void write(RebuiltRecordFile& file, const std::string& letters) {
    for (std::size_t i = 0; i < letters.size(); ++i)
      file.file().write(static_cast<double>(i + 1), std::string(kLength, letters[i]));
  }

  MemoryFileSystem files_;
  DosNames names_{testing::drive_c_at("/c"),
                  files_};
};

TEST_F(RebuiltFileTest, NewRecordsThenTheOldOnesBeyondThemReplaceTheFileOnlyAtCommit) {
  struct Case {
    std::optional<std::string> old;  // nothing: no file yet
    const char* written;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "ab", records("ab")},
      {records("vwxyz"), "ab", records("abxyz")},
      {records("vw") + "zz", "abc", records("abc")},  // the old part-record is not a record
      {records("vwxyz"), "", records("vwxyz")},
  };
  for (const Case& c : cases) {
    files_.erase("/c/JOB.FRD");
    if (c.old) files_.put("/c/JOB.FRD", *c.old);
    files_.put("/c/JOB.FRD.new", "left by a killed run");
    {
      RebuiltRecordFile file(names_, "job.frd", kLength);
      write(file, c.written);
      EXPECT_EQ(files_.bytes("/c/JOB.FRD"), c.old.value_or("")) << c.written;
      EXPECT_EQ(files_.exists("/c/JOB.FRD"), c.old.has_value()) << c.written;
      const int syncs = files_.calls("/c/JOB.FRD.new", MemoryFileSystem::Call::sync);
      file.commit();
      EXPECT_EQ(files_.calls("/c/JOB.FRD.new", MemoryFileSystem::Call::sync),
                syncs + (c.expected.empty() ? 0 : 1))
          << c.written;
    }
    EXPECT_EQ(files_.bytes("/c/JOB.FRD"), c.expected) << c.written;
    EXPECT_FALSE(files_.exists("/c/JOB.FRD.new")) << c.written;
  }
}

// A run that stops before the commit (an error stop, a full disk) leaves
// the old file as it was and no new file.
TEST_F(RebuiltFileTest, StoppedBeforeTheCommitLeavesTheOldFile) {
  files_.put("/c/JOB.FRD", records("vwxyz"));
  {
    RebuiltRecordFile file(names_, "JOB.FRD", kLength);
    files_.fill_disk_at("/c/JOB.FRD.new", kLength + 1);
    file.file().write(1, records("a"));
    EXPECT_EQ(error_of([&] { file.file().write(2, records("b")); }), err::kDiskFull);
  }
  EXPECT_EQ(files_.bytes("/c/JOB.FRD"), records("vwxyz"));
  EXPECT_FALSE(files_.exists("/c/JOB.FRD.new"));
}

}  // namespace
}  // namespace survey
