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
// when it lies within the drive's directory, else the drive's root. "." and
// ".." step as on the host; doubled separators count as one.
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
#include <string>
#include <string_view>

namespace survey {

class DosNames {
 public:
  // `setting` looks up an environment setting (SURVEY_DRIVE_C ...); the real
  // one reads the process environment, tests pass their own.
  using SettingLookup = std::function<std::optional<std::string>(const std::string& name)>;
  explicit DosNames(SettingLookup setting);
  // Reads the process environment.
  static DosNames from_environment();

  // The host path of a typed name, for opening or creating. Throws ToolError
  // 64 for an unusable name (empty, a drive that maps nowhere, a NUL byte,
  // a wildcard "*" or "?", which names no one file)
  // and 76 when a directory on the way does not exist.
  std::filesystem::path resolve(std::string_view dos_name) const;

  // The host directory a drive letter maps to, or nothing.
  std::optional<std::filesystem::path> drive_directory(char letter) const;

 private:
  SettingLookup setting_;
};

// The rule names are upper-cased by before a file is opened: "a"-"z" only,
// cut to 255 characters.
std::string dos_file_name(std::string_view typed);

// An open host file under the suite's error numbers: the one place that
// turns host failures into them, shared by the text files, the record
// files and the printer. Move-only; the destructor closes. Every call
// returns 0 or the error number (the caller throws it where the operation
// failed):
//   opening: 53 a missing file opened for reading, 76 a missing directory
//   on the way, 75 a directory given as a file or a permission refused,
//   64 a name the host cannot take (too long), 61 no room to create it;
//   writing: 61 a full disk, a file size limit or a write that moves
//   nothing; any other failure 57.
class HostFile {
 public:
  enum class Access {
    read,    // an existing file
    write,   // created, or emptied when it exists
    append,  // created when missing; every write goes after the last byte
    update,  // reading and writing, created when missing
  };

  HostFile() = default;
  static HostFile open(const std::filesystem::path& path, Access access, int& error);
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&& other) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile();

  bool is_open() const { return fd_ >= 0; }
  // Up to `size` bytes from the current position; `count` 0 at the end.
  int read(char* data, std::size_t size, std::size_t& count);
  // Bytes from `offset` until `size` or the end of the file.
  int read_at(std::uint64_t offset, char* data, std::size_t size, std::size_t& count);
  // All of `bytes` in one write (the rest again only when the host took
  // less, as a pipe or a device may).
  int write(std::string_view bytes);
  int write_at(std::uint64_t offset, std::string_view bytes);
  int size(std::uint64_t& bytes) const;
  int close();

 private:
  explicit HostFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace survey
