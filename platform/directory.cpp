#include "platform/directory.h"

#include "platform/cp437.h"

namespace survey {

std::vector<DirectoryEntry> read_directory(const std::filesystem::path& directory,
                                           FileSystem& files) {
  std::vector<DirectoryEntry> entries;
  std::vector<std::string> names;
  if (files.list(directory, names) != 0) return entries;
  for (const std::string& host_name : names) {
    // The status follows a symbolic link, so a link to a directory lists as one.
    FileStatus status;
    const bool is_directory =
        files.status(directory / host_name, status) == 0 && status.kind == FileKind::directory;
    entries.push_back({utf8_to_cp437(host_name), host_name, is_directory});
  }
  return entries;
}

std::uint64_t free_bytes(const std::filesystem::path& path, FileSystem& files) {
  return files.free_bytes(path);
}

}  // namespace survey
