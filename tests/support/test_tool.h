// A tool wired to fakes for tests: scripted keys, a capture printer, a fake
// clock, a stream display recording every byte the user would see, and a
// fresh temporary directory that is the current directory (and drive C:)
// for the life of the object; or, given a file system in memory, its
// current directory as drive C: and every file there.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/tool_frame.h"
#include "platform/tool_error.h"
#include "tests/support/capture_printer.h"
#include "tests/support/fake_clock.h"
#include "tests/support/memory_file_system.h"

namespace survey::testing {

// A temporary directory, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

// The error number a statement stops with, or 0 when it runs through.
template <typename F>
int error_of(F&& statement) {
  try {
    statement();
  } catch (const ToolError& e) {
    return e.number();
  }
  return 0;
}

// Settings in which only drive C: is set, to `directory`.
SettingLookup drive_c_at(std::string directory);

// Where the built programs are: SURVEY_BIN_DIR when set, else the bin
// folder of the build this test belongs to.
std::filesystem::path bin_dir();
// The source tree the test was built from: SURVEY_SOURCE_DIR when set (a
// test run against another checkout), else the tree of this build. So every
// test program runs on its own as well as under ctest.
std::filesystem::path source_dir();
// What the README shows under the example `command` (a line indented by
// four blanks, then an empty line): the indented lines that follow, up to
// `until`, without their indent.
std::string readme_example(std::string_view command, std::string_view until);

class TestTool {
 public:
  // `keys` are decoded as in stream mode (LF is Enter).
  explicit TestTool(std::string keys);
  TestTool(std::string keys, MemoryFileSystem& files);
  ~TestTool();

  Tool& tool() { return tool_; }
  Console& console() { return console_; }
  CapturePrinter& printer() { return printer_; }
  FakeClock& clock() { return clock_; }
  const DosNames& names() const { return names_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // Everything the stream display received, as UTF-8.
  const std::string& stream() const { return stream_; }
  // A screen row's text (trailing blanks removed).
  std::string row(int row) const { return console_.screen().row_text(row); }

  // Files in the temporary directory.
  std::string file(std::string_view name) const;
  void put_file(std::string_view name, std::string_view bytes) const;
  bool has_file(std::string_view name) const;

 private:
  static void append(void* self, std::string_view bytes);

  TempDir dir_;
  MemoryFileSystem* memory_ = nullptr;
  std::filesystem::path old_cwd_;
  std::string stream_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<KeySource> keys_;
  Console console_;
  CapturePrinter printer_;
  DosNames names_;
  FakeClock clock_;
  Tool tool_;
};

}  // namespace survey::testing
