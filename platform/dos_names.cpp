#include "platform/dos_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/tool_error.h"

namespace survey {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameLength = 255;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The CP437 form of a host name, or nothing when a byte sequence is not
// UTF-8 or a character has no CP437 code (such a name matches only exactly).
std::optional<std::string> host_name_as_cp437(std::string_view utf8) {
  bool exact = false;
  std::string cp437 = utf8_to_cp437(utf8, &exact);
  if (!exact) return std::nullopt;
  return cp437;
}

bool same_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (cp437_upper(static_cast<std::uint8_t>(a[i])) !=
        cp437_upper(static_cast<std::uint8_t>(b[i])))
      return false;
  }
  return true;
}

enum class Kind { any, directory };

bool is_kind(FileSystem& files, const fs::path& path, Kind kind) {
  FileStatus status;
  if (files.status(path, status) != 0 || status.kind == FileKind::none) return false;
  return kind == Kind::any || status.kind == FileKind::directory;
}

// The entry of `dir` that a typed component (CP437, upper-cased) names:
// the exact host name when it exists, else the first match without regard
// to case in byte order. Nothing when none matches; ToolError 75 when the
// directory cannot be read.
std::optional<fs::path> find_entry(FileSystem& files, const fs::path& dir, std::string_view cp437,
                                   Kind kind, std::source_location where) {
  const std::string host = cp437_to_utf8(cp437);
  if (is_kind(files, dir / host, kind)) return dir / host;
  std::vector<std::string> names;
  if (const int error = files.list(dir, names); error != 0) {
    const std::string words =
        file_error_words(0, cp437, dir / host, files) + ": its folder cannot be read";
    if (error == EACCES || error == EPERM) error_stop(err::kPathFileAccessError, words, where);
    if (error == ENOENT || error == ENOTDIR) error_stop(err::kPathNotFound, words, where);
    error_stop(err::kDeviceIoError, words, where);
  }
  std::optional<std::string> best;
  for (const std::string& name : names) {
    const std::optional<std::string> as_cp437 = host_name_as_cp437(name);
    if (!as_cp437 || !same_without_case(*as_cp437, cp437)) continue;
    if (best && !(name < *best)) continue;
    if (!is_kind(files, dir / name, kind)) continue;
    best = name;
  }
  if (!best) return std::nullopt;
  return dir / *best;
}

// True when `inner` is `outer` or lies inside it, both canonical (each
// canonical path costs the host a look at every folder on its way).
bool lies_within(const fs::path& inner, const fs::path& outer) {
  const fs::path& a = inner;
  const fs::path& b = outer;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // the trailing "" of "dir/"
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

}  // namespace

DosPath split_dos_name(std::string_view name) {
  DosPath split;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    split.drive = rest[0];
    rest.remove_prefix(2);
  }
  split.from_root = !rest.empty() && is_separator(rest.front());
  while (!rest.empty()) {
    const auto end = std::find_if(rest.begin(), rest.end(), is_separator);
    const std::size_t length = static_cast<std::size_t>(end - rest.begin());
    if (length > 0) split.parts.push_back(rest.substr(0, length));
    rest.remove_prefix(std::min(rest.size(), length + 1));
  }
  return split;
}

std::string dos_file_name(std::string_view typed) {
  std::string name(typed.substr(0, kMaxNameLength));
  for (char& c : name) c = ascii_upper(c);
  return name;
}

DosNames::DosNames(SettingLookup setting, FileSystem& files)
    : setting_(std::move(setting)), files_(&files) {}

std::optional<fs::path> DosNames::drive_directory(char letter) const {
  letter = ascii_upper(letter);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  std::optional<std::string> dir = setting_(std::string("SURVEY_DRIVE_") + letter);
  if ((!dir || dir->empty()) && letter == 'C') dir = setting_("HOME");
  if (!dir || dir->empty()) return std::nullopt;
  return fs::path(*dir);
}

bool DosNames::same_file(std::string_view a, std::string_view b) const {
  FileStatus first, second;
  try {
    if (files_->status(resolve(a), first) != 0 || files_->status(resolve(b), second) != 0)
      return false;
  } catch (const ToolError&) {
    return false;
  }
  return first.identity == second.identity;
}

// The directory of the drive that holds `directory` (canonical), the
// innermost when drives nest.
std::optional<fs::path> DosNames::drive_holding(const fs::path& directory) const {
  std::optional<fs::path> holding;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<fs::path> root = drive_directory(letter);
    if (!root) continue;
    const fs::path canonical = files_->canonical(*root);
    if (!lies_within(directory, canonical)) continue;
    if (!holding || canonical.string().size() > holding->string().size()) holding = canonical;
  }
  return holding;
}

fs::path DosNames::resolve(std::string_view dos_name, std::source_location where) const {
  const std::string name = dos_file_name(dos_name);
  const auto unusable = [&](const std::string& words) {
    error_stop(err::kBadFileName, words, where);
  };
  const auto no_folder = [&](const fs::path& folder) {
    fs::path shown = folder;
    fs::path cwd;
    if (folder.is_relative() && files_->current_directory(cwd) == 0) shown = cwd / folder;
    error_stop(err::kPathNotFound,
               name + ": there is no folder " + shown.lexically_normal().string(), where);
  };
  if (name.empty()) unusable("no file name was given");
  if (name.find('\0') != std::string::npos) unusable(name + ": a file name cannot hold a NUL");

  const DosPath split = split_dos_name(name);
  const std::optional<char> drive = split.drive;
  if (drive && (*drive < 'A' || *drive > 'Z'))
    unusable(name + ": " + *drive + ": is no drive letter");
  const auto root_of = [&](char letter) {
    const std::optional<fs::path> root = drive_directory(letter);
    if (!root) {
      unusable(std::string("Drive ") + letter + ": is not set: set SURVEY_DRIVE_" + letter +
               " to the folder it stands for");
    }
    return *root;
  };

  // `floor` is the directory of the drive the name is on: ".." never
  // climbs above it, as on a DOS drive, where ".." at the root stays there.
  fs::path at, floor;
  fs::path cwd;
  const bool cwd_known = files_->current_directory(cwd) == 0;
  const bool from_root = split.from_root;
  if (drive || from_root) {
    floor = files_->canonical(root_of(drive.value_or('C')));
    at = floor;
    // A drive without a path means that drive's current directory: the
    // current directory when it lies on the drive, else the drive's root.
    if (!from_root && cwd_known) {
      const fs::path canonical_cwd = files_->canonical(cwd);
      if (lies_within(canonical_cwd, floor)) at = canonical_cwd;
    }
  } else {
    // No drive: the current directory, on the drive that holds it (the
    // current directory itself when no drive does).
    if (!cwd_known) error_stop(err::kPathNotFound, name + ": the current folder is gone", where);
    at = files_->canonical(cwd);
    floor = drive_holding(at).value_or(at);
  }

  const std::vector<std::string_view>& parts = split.parts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    // A wildcard names no one file: "*" must never become a file "*.NEH".
    if (part.find_first_of("*?") != std::string_view::npos)
      unusable(name + ": a name with * or ? names no one file");
    if (part == "." || part == "..") {
      if (!is_kind(*files_, at, Kind::directory)) no_folder(at);
      // Steps are taken on the name, not the host's links: ".." leaves the
      // directory the name entered, and stops at the drive's directory.
      if (part == ".." && at != floor) at = at.parent_path();
      continue;
    }
    if (!is_kind(*files_, at, Kind::directory)) no_folder(at);
    const std::optional<fs::path> found =
        find_entry(*files_, at, part, last ? Kind::any : Kind::directory, where);
    if (found) {
      at = *found;
    } else if (last) {
      at /= cp437_to_utf8(part);  // a new file takes the upper-cased name
    } else {
      no_folder(at / cp437_to_utf8(part));
    }
  }
  return at;
}

}  // namespace survey
