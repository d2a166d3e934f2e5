#include "platform/host_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/tool_error.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::MemoryFileSystem;
using testing::read_bytes;
using testing::TempDir;
using Call = MemoryFileSystem::Call;
namespace fs = std::filesystem;

// Runs in a child: writes past a file size limit of 6 bytes; the exit
// status says whether the short write and the refused one were a full disk.
[[noreturn]] void write_past_size_limit(const fs::path& path) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{6, 6};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  int error = 0;
  HostFile file = HostFile::open(path, HostFile::Access::write, error);
  if (error != 0) std::_Exit(100 + error);
  const int first = file.write("ABCD");
  const int second = file.write("EFGHIJ");  // 2 bytes go, then the limit
  const int third = file.write_at(10, "K");
  std::_Exit(first == 0 && second == err::kDiskFull && third == err::kDiskFull ? 0 : 1);
}

TEST(HostFileDeathTest, FileSizeLimitIsAFullDisk) {
  TempDir dir;
  const fs::path path = dir.path() / "BIG.TXT";
  EXPECT_EXIT(write_past_size_limit(path), ::testing::ExitedWithCode(0), "");
  // The write cut short is taken back whole: no part of it stays.
  EXPECT_EQ(read_bytes(path), "ABCD");
}

TEST(HostFile, OpensAndReads) {
  TempDir dir;
  int error = -1;
  HostFile none = HostFile::open(dir.path() / "NONE", HostFile::Access::read, error);
  EXPECT_EQ(error, err::kFileNotFound);
  EXPECT_FALSE(none.is_open());
  HostFile up = HostFile::open(dir.path() / "UP", HostFile::Access::update, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(up.write_at(4, "XY"), 0);
  std::uint64_t size = 0;
  EXPECT_EQ(up.size(size), 0);
  EXPECT_EQ(size, 6u);
  char data[8] = {};
  std::size_t count = 0;
  EXPECT_EQ(up.read_at(3, data, sizeof data, count), 0);
  EXPECT_EQ(std::string(data, count), std::string("\0XY", 3));
  EXPECT_EQ(up.close(), 0);
  EXPECT_EQ(up.write("Z"), err::kBadFileNumber);
}

// Faults of the host met while a file is opened and written, and the
// error number each becomes; what a failed write leaves.
TEST(HostFileFaults, EachFaultHasItsNumberAndAWriteCutShortIsTakenBack) {
  struct Case {
    const char* what;
    void (*fault)(MemoryFileSystem&);
    int open_error;
    int write_error;
    const char* left;  // the file after "HEAD" and a failed "TAIL..."
  };
  const Case cases[] = {
      {"the disk fills inside the write", [](MemoryFileSystem& f) { f.fill_disk_at("F", 6); }, 0,
       err::kDiskFull, "HEAD"},
      {"the disk is full at the write", [](MemoryFileSystem& f) { f.fill_disk_at("F", 4); }, 0,
       err::kDiskFull, "HEAD"},
      {"a quota", [](MemoryFileSystem& f) { f.fail("F", Call::write, EDQUOT, 2); }, 0,
       err::kDiskFull, "HEAD"},
      {"an I/O error", [](MemoryFileSystem& f) { f.fail("F", Call::write, EIO, 2); }, 0,
       err::kDeviceIoError, "HEAD"},
      {"short writes are completed", [](MemoryFileSystem& f) { f.short_writes("F", 3); }, 0, 0,
       "HEADTAIL..."},
      {"short writes, then the disk fills",
       [](MemoryFileSystem& f) {
         f.short_writes("F", 3);
         f.fail("F", Call::write, ENOSPC, 4);
       },
       0, err::kDiskFull, "HEAD"},
      {"permission refused", [](MemoryFileSystem& f) { f.refuse_writes("F"); },
       err::kPathFileAccessError, 0, ""},
      {"no room for the directory entry",
       [](MemoryFileSystem& f) { f.fail("F", Call::open, ENOSPC); }, err::kDiskFull, 0, ""},
      {"a directory",
       [](MemoryFileSystem& f) {
         f.erase("F");
         f.make_directory("F");
       },
       err::kPathFileAccessError, 0, ""},
      {"a FIFO or a device", [](MemoryFileSystem& f) { f.make_special("F"); },
       err::kPathFileAccessError, 0, ""},
      {"a name the host cannot take",
       [](MemoryFileSystem& f) { f.fail("F", Call::open, ENAMETOOLONG); }, err::kBadFileName, 0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const HostFile::Access access : {HostFile::Access::append, HostFile::Access::update}) {
      MemoryFileSystem files;
      files.put("F", "");
      c.fault(files);
      int error = -1;
      HostFile file = HostFile::open("F", access, error, files);
      EXPECT_EQ(error, c.open_error);
      if (error != 0) continue;
      const bool records = access == HostFile::Access::update;
      EXPECT_EQ(records ? file.write_at(0, "HEAD") : file.write("HEAD"), 0);
      EXPECT_EQ(records ? file.write_at(4, "TAIL...") : file.write("TAIL..."), c.write_error);
      EXPECT_EQ(files.bytes("F"), c.left);
      std::uint64_t size = 0;
      EXPECT_EQ(file.size(size), 0);
      EXPECT_EQ(size, std::string(c.left).size());
    }
  }
}

TEST(HostFileFaults, MissingFilesAndDirectories) {
  MemoryFileSystem files;
  files.put("JOB.RAW", "x");
  int error = -1;
  HostFile::open("NONE", HostFile::Access::read, error, files);
  EXPECT_EQ(error, err::kFileNotFound);
  HostFile::open("NODIR/NONE", HostFile::Access::read, error, files);
  EXPECT_EQ(error, err::kPathNotFound);
  HostFile::open("NODIR/NEW", HostFile::Access::write, error, files);
  EXPECT_EQ(error, err::kPathNotFound);
  HostFile::open("JOB.RAW/NEW", HostFile::Access::write, error, files);
  EXPECT_EQ(error, err::kPathNotFound);
  files.refuse_writes(files.cwd());
  HostFile::open("NEW", HostFile::Access::append, error, files);
  EXPECT_EQ(error, err::kPathFileAccessError);
  EXPECT_FALSE(files.exists("NEW"));
}

TEST(HostFileFaults, ReadErrorsAre57) {
  MemoryFileSystem files;
  files.put("F", "0123456789");
  files.fail("F", Call::read, EIO, 2);
  int error = -1;
  HostFile file = HostFile::open("F", HostFile::Access::read, error, files);
  ASSERT_EQ(error, 0);
  char data[4];
  std::size_t count = 0;
  EXPECT_EQ(file.read(data, 4, count), 0);
  EXPECT_EQ(file.read(data, 4, count), err::kDeviceIoError);
  EXPECT_EQ(file.read_at(0, data, 4, count), 0);
  EXPECT_EQ(std::string(data, count), "0123");
}

// The layer counts what it writes: no status call per write, one when the
// file is opened (and one when the lock is taken). A file that was written
// is flushed to the disk when it is closed, one that was only read is not.
TEST(HostFileFaults, SizeIsKeptWithoutAskingAndWrittenFilesAreFlushedAtClose) {
  MemoryFileSystem files;
  files.put("F", "12345678");
  int error = -1;
  HostFile file = HostFile::open("F", HostFile::Access::update, error, files);
  ASSERT_EQ(error, 0);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(file.write_at(8 * static_cast<unsigned>(i) + 4, "ABCDEFGH"), 0);
  std::uint64_t size = 0;
  EXPECT_EQ(file.size(size), 0);
  EXPECT_EQ(size, 804u);
  EXPECT_EQ(files.calls("F", Call::status), 1);
  EXPECT_EQ(files.calls("F", Call::sync), 0);
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(files.calls("F", Call::sync), 1);

  HostFile reader = HostFile::open("F", HostFile::Access::read, error, files);
  EXPECT_EQ(reader.close(), 0);
  EXPECT_EQ(files.calls("F", Call::sync), 1);

  // A flush that fails is the write's error.
  files.fail("F", Call::sync, EIO, 2);
  HostFile failing = HostFile::open("F", HostFile::Access::append, error, files);
  EXPECT_EQ(failing.write("x"), 0);
  EXPECT_EQ(failing.close(), err::kDeviceIoError);
}

// Another run holds the lock: 55 with its process id; once it lets go,
// the lock is taken and the size is what that run left.
TEST(HostFileFaults, LockHeldByAnotherRun) {
  MemoryFileSystem files;
  files.put("JOB.DAT", "");
  files.hold_lock("JOB.DAT", 4242);
  int error = -1;
  HostFile file = HostFile::open("JOB.DAT", HostFile::Access::update, error, files);
  ASSERT_EQ(error, 0);
  long holder = 0;
  EXPECT_EQ(file.try_lock(holder), err::kFileAlreadyOpen);
  EXPECT_EQ(holder, 4242);
  files.put("JOB.DAT", std::string(80, 'x'));
  files.release_lock("JOB.DAT");
  EXPECT_EQ(file.try_lock(holder), 0);
  std::uint64_t size = 0;
  EXPECT_EQ(file.size(size), 0);
  EXPECT_EQ(size, 80u);
}

}  // namespace
}  // namespace survey
