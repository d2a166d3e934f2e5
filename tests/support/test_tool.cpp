#include "tests/support/test_tool.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace survey::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "survey-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

SettingLookup drive_c_at(std::string directory) {
  return [directory = std::move(directory)](const std::string& name) -> std::optional<std::string> {
    if (name == "SURVEY_DRIVE_C") return directory;
    return std::nullopt;
  };
}

std::filesystem::path bin_dir() {
  const char* dir = std::getenv("SURVEY_BIN_DIR");
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                        : std::filesystem::path(SURVEY_BUILD_BIN_DIR);
}

std::filesystem::path source_dir() {
  const char* dir = std::getenv("SURVEY_SOURCE_DIR");
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                        : std::filesystem::path(SURVEY_SOURCE_TREE);
}

void TestTool::append(void* self, std::string_view bytes) {
  static_cast<TestTool*>(self)->stream_.append(bytes);
}

TestTool::TestTool(std::string keys)
    : old_cwd_(std::filesystem::current_path()),
      display_(make_stream_display(&TestTool::append, this)),
      keys_(make_scripted_keys(std::move(keys))),
      console_(*display_, *keys_),
      names_(drive_c_at(dir_.path().string())),
      tool_{console_, printer_, names_, clock_} {
  std::filesystem::current_path(dir_.path());
}

TestTool::TestTool(std::string keys, MemoryFileSystem& files)
    : memory_(&files),
      old_cwd_(std::filesystem::current_path()),
      display_(make_stream_display(&TestTool::append, this)),
      keys_(make_scripted_keys(std::move(keys))),
      console_(*display_, *keys_),
      names_(
          [&files](const std::string& name) -> std::optional<std::string> {
            if (name == "SURVEY_DRIVE_C") return files.cwd().string();
            return std::nullopt;
          },
          files),
      tool_{console_, printer_, names_, clock_} {}

std::string TestTool::file(std::string_view name) const {
  return memory_ ? memory_->bytes(name) : read_bytes(dir() / name);
}

void TestTool::put_file(std::string_view name, std::string_view bytes) const {
  if (memory_) {
    memory_->put(name, bytes);
  } else {
    write_bytes(dir() / name, bytes);
  }
}

bool TestTool::has_file(std::string_view name) const {
  return memory_ ? memory_->exists(name) : std::filesystem::exists(dir() / name);
}

TestTool::~TestTool() {
  std::error_code ignored;
  std::filesystem::current_path(old_cwd_, ignored);
}

}  // namespace survey::testing
