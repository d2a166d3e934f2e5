#include "common/file_list.h"

#include <algorithm>
#include <optional>

#include "common/number_text.h"
#include "platform/cp437.h"
#include "platform/directory.h"
#include "platform/screen.h"

namespace survey {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A typed name split into its directory part (drive and path) and the
// pattern of the last part.
struct SplitName {
  std::optional<char> drive;
  std::string root;                          // "X:", "X:\", "\" or ""
  std::vector<std::string_view> components;  // directories below the root
  std::string_view pattern;
};

SplitName split_name(std::string_view name) {
  const DosPath path = split_dos_name(name);
  SplitName split;
  split.drive = path.drive;
  if (path.drive) split.root = std::string(1, *path.drive) + ":";
  if (path.from_root) split.root += '\\';
  split.components = path.parts;
  // The name ends in its pattern: one that ended in a separator or a colon
  // has had "*.*" put after it.
  if (!split.components.empty()) {
    split.pattern = split.components.back();
    split.components.pop_back();
  }
  return split;
}

// The host directory that the directory part of a name stands for, or
// nothing when it, or a directory on the way, does not exist. Each step is
// checked before the next is resolved, so DosNames never meets a missing
// directory on the way.
bool is_directory(const DosNames& names, const std::filesystem::path& path) {
  FileStatus status;
  return names.files().status(path, status) == 0 && status.kind == FileKind::directory;
}

std::optional<std::filesystem::path> find_directory(const DosNames& names, const SplitName& split) {
  if (!split.root.empty()) {
    const auto drive = names.drive_directory(split.drive.value_or('C'));
    if (!drive || !is_directory(names, *drive)) return std::nullopt;
  }
  // "." names the directory itself: the current one, the drive's current
  // one ("X:") or its root ("\", "X:\").
  std::string prefix(split.root);
  std::filesystem::path directory = split.root.empty() ? "." : names.resolve(prefix + ".");
  for (std::size_t i = 0; i < split.components.size(); ++i) {
    if (i > 0) prefix += '\\';
    prefix += split.components[i];
    directory = names.resolve(prefix);
    if (!is_directory(names, directory)) return std::nullopt;
  }
  return directory;
}

std::vector<DirectoryEntry> matching_entries(const DosNames& names, std::string_view name) {
  const SplitName split = split_name(name);
  std::vector<DirectoryEntry> matches;
  const auto directory = find_directory(names, split);
  if (!directory) return matches;
  for (auto& entry : read_directory(*directory, names.files())) {
    if (entry.host_name.empty() || entry.host_name[0] == '.') continue;  // hidden
    if (matches_pattern(split.pattern, entry.name)) matches.push_back(std::move(entry));
  }
  std::sort(matches.begin(), matches.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return a.host_name < b.host_name;
  });
  return matches;
}

// The free space is that of the drive the name starts with, else of the
// current directory.
std::uint64_t free_bytes_for(const DosNames& names, std::string_view name) {
  if (const std::optional<char> letter = split_dos_name(name).drive) {
    if (auto drive = names.drive_directory(*letter)) return free_bytes(*drive, names.files());
  }
  return free_bytes(".", names.files());
}

bool same_letter(char pattern, char name) {
  return cp437_upper(static_cast<std::uint8_t>(pattern)) ==
         cp437_upper(static_cast<std::uint8_t>(name));
}

// Glob match with backtracking to the last "*".
bool glob_match(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same_letter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool matches_pattern(std::string_view pattern, std::string_view name) {
  if (glob_match(pattern, name)) return true;
  // "NAME.*" also finds NAME itself, so "*.*" finds every file.
  if (name.find('.') == std::string_view::npos && pattern.size() >= 2 &&
      pattern.substr(pattern.size() - 2) == ".*")
    return glob_match(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

std::string directory_cell(std::string_view name, bool is_directory) {
  const std::size_t dot = name.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  std::string cell(base.substr(0, 8));
  cell.resize(8, ' ');
  if (extension.empty()) {
    cell += "    ";
  } else {
    std::string ext(extension.substr(0, 3));
    ext.resize(3, ' ');
    cell += '.' + ext;
  }
  cell += is_directory ? "<DIR> " : "      ";
  return cell;
}

bool list_matching_files(Console& console, const DosNames& names, std::string_view dos_name) {
  std::string name(dos_name);
  if (!name.empty() && (name.back() == ':' || is_separator(name.back()))) name += "*.*";
  console.new_line();
  const std::vector<DirectoryEntry> matches = matching_entries(names, name);
  if (matches.empty()) return false;
  // Four cells of 18 fit on a line of 80.
  constexpr int kCellRoom = 17;
  for (const DirectoryEntry& entry : matches) {
    if (console.screen().cursor_column() + kCellRoom >= kScreenColumns) console.new_line();
    console.print(directory_cell(entry.name, entry.is_directory));
  }
  console.new_line();
  console.print(print_form(static_cast<double>(free_bytes_for(names, name))) + "Bytes free");
  console.new_line();
  return true;
}

}  // namespace survey
