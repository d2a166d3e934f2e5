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

std::string readme_example(std::string_view command, std::string_view until) {
  const std::string readme = read_bytes(source_dir() / "README.md");
  const std::string heading = "    " + std::string(command) + "\n\n";
  const auto at = readme.find(heading);
  if (at == std::string::npos) return "(the README does not show " + std::string(command) + ")";
  const auto start = at + heading.size();
  const auto end = readme.find(until, start);
  std::string shown;
  std::istringstream lines(readme.substr(start, end - start));
  for (std::string line; std::getline(lines, line);)
    shown += (line.empty() ? line : line.substr(4)) + "\n";
  return shown;
}

}  // namespace survey::testing
