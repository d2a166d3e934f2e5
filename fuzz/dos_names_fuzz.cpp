// Fuzz target: typed DOS names mapped to host paths.
// - dos_file_name gives at most 255 characters, no lower-case a-z, and is
//   its own fixed point;
// - resolve takes a name and its upper-cased form to the same path, fails
//   only with the stops 64 (unusable name) and 76 (no such directory), and
//   no name, whatever ".." it holds, resolves outside its drive: a name on
//   D: lands within D:'s directory, any other within C:'s (the current
//   directory is C:'s root, so a name without a drive is held to C:), and
//   the path holds no "." or ".." step. C: and D: map to scratch
//   directories holding a few mixed-case names, other drives to nothing.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/dos_names.h"
#include "tests/support/test_tool.h"

namespace {

namespace fs = std::filesystem;
using survey::fuzzing::require;

struct Drives {
  survey::testing::TempDir root;
  fs::path c = root.path() / "c";
  fs::path d = root.path() / "d";
  Drives() {
    fs::create_directories(c / "Jobs" / "old");
    fs::create_directories(d / "SUB");
    survey::testing::write_bytes(c / "Site.dat", "");
    survey::testing::write_bytes(c / "Jobs" / "a.NEH", "");
    survey::testing::write_bytes(d / "SUB" / "x", "");
    fs::current_path(c);
  }
};

// True when `path` is `dir` or lies inside it, step by step, and takes no
// "." or ".." step.
bool lies_within(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;
    if (p == path.end() || *p != *d) return false;
  }
  for (; p != path.end(); ++p)
    if (*p == "." || *p == "..") return false;
  return true;
}

bool on_drive_d(std::string_view upper) { return upper.size() >= 2 && upper.substr(0, 2) == "D:"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Drives drives;
  static const survey::DosNames names([](const std::string& setting) -> std::optional<std::string> {
    if (setting == "SURVEY_DRIVE_C") return drives.c.string();
    if (setting == "SURVEY_DRIVE_D") return drives.d.string();
    return std::nullopt;
  });
  const std::string_view typed(reinterpret_cast<const char*>(data), size);

  const std::string upper = survey::dos_file_name(typed);
  require(upper.size() <= 255, "a name longer than 255 characters");
  require(upper.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos,
          "a lower-case letter left in a name");
  require(survey::dos_file_name(upper) == upper, "upper-casing twice changed the name");

  fs::path path, path_of_upper;
  const std::initializer_list<int> allowed{survey::err::kBadFileName, survey::err::kPathNotFound};
  const int error = survey::fuzzing::run_allowing([&] { path = names.resolve(typed); }, allowed);
  const int error_upper =
      survey::fuzzing::run_allowing([&] { path_of_upper = names.resolve(upper); }, allowed);
  require(error == error_upper && path == path_of_upper,
          "a name and its upper-cased form resolve differently");
  if (error != 0) return 0;
  const fs::path& drive = on_drive_d(upper) ? drives.d : drives.c;
  require(lies_within(path, fs::weakly_canonical(drive)),
          "a name resolved outside its drive: " + path.string());
  return 0;
}
