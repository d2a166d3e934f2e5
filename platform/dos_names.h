// File names as the users type them, in DOS form: an optional drive letter
// and colon, "\" (or "/") between the parts, matched without regard to
// case. Before a name is used it is upper-cased ("a" to "z" only) and cut to
// 255 characters. A drive maps to a host directory through the setting
// SURVEY_DRIVE_<LETTER>; an unset C: is the home directory. A name without
// a drive is relative to the current directory; a name that starts with "\"
// is relative to the root of the current drive: the directory that C: maps
// to (or of the drive typed with it). The current drive is always C:, since
// the host has no drives of its own. A drive typed without "\" ("D:JOB.DAT")
// names that drive's current directory: the process's current directory
// when it lies within the drive's directory, else the drive's root.
// Doubled separators count as one. "." stays and ".." steps back along the
// name as typed, never out of its drive: as in DOS, ".." at a drive's root
// stays at the root, so no typed name reaches a file outside the directory
// of its drive. A name without a drive is held so to the drive whose
// directory holds the current directory (the innermost, when drives nest),
// or to the current directory itself when no drive holds it. Symbolic
// links inside a drive are followed wherever they point: they are the
// office's own.
// Existing files and directories are found without regard to case (the
// exact name wins, then the first in byte order); a new file is created
// under the upper-cased name. CP437 bytes of a name reach the host file
// system as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_file.h"
#include "platform/settings.h"

namespace survey {

class DosNames {
 public:
  // `setting` looks up the drive settings (SURVEY_DRIVE_C ...) and HOME
  // (settings.h). Directories are looked into through `files`.
  explicit DosNames(SettingLookup setting, FileSystem& files = host_file_system());

  // The file system the names are found in, and their files opened in.
  FileSystem& files() const { return *files_; }

  // The host path of a typed name, for opening or creating. Throws ToolError
  // 64 for an unusable name (empty, a drive that maps nowhere, a NUL byte,
  // a wildcard "*" or "?", which names no one file)
  // and 76 when a directory on the way does not exist.
  std::filesystem::path resolve(
      std::string_view dos_name,
      std::source_location where = std::source_location::current()) const;

  // True when both names are there and are one host file (the same device
  // and inode: case, "\\", "..", hard and symbolic links all meet). A name
  // that cannot be resolved is no file yet: false, and opening it reports it.
  bool same_file(std::string_view a, std::string_view b) const;

  // The host directory a drive letter maps to, or nothing.
  std::optional<std::filesystem::path> drive_directory(char letter) const;

 private:
  std::optional<std::filesystem::path> drive_holding(const std::filesystem::path& directory) const;

  SettingLookup setting_;
  FileSystem* files_;
};

// A typed name taken apart, as resolve and the directory listing read it:
// the drive letter when one is typed ("X:"), whether the path starts at
// the root ("\" or "/"), and the parts between separators (doubled and
// trailing separators give no empty part).
struct DosPath {
  std::optional<char> drive;
  bool from_root = false;
  std::vector<std::string_view> parts;
};
DosPath split_dos_name(std::string_view name);

// The rule names are upper-cased by before a file is opened: "a"-"z" only,
// cut to 255 characters.
std::string dos_file_name(std::string_view typed);

}  // namespace survey
