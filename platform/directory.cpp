#include "platform/directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/cp437.h"

namespace survey {

std::vector<DirectoryEntry> read_directory(const std::filesystem::path& directory) {
  std::vector<DirectoryEntry> entries;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* e = ::readdir(dir)) {
    const std::string host_name = e->d_name;
    if (host_name == "." || host_name == "..") continue;
    bool is_directory = false;
    struct stat st {};
    // stat follows a symbolic link, so a link to a directory lists as one.
    if (::stat((directory / host_name).c_str(), &st) == 0) is_directory = S_ISDIR(st.st_mode);
    entries.push_back({utf8_to_cp437(host_name), host_name, is_directory});
  }
  ::closedir(dir);
  return entries;
}

std::uint64_t free_bytes(const std::filesystem::path& path) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return 0;
  return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

}  // namespace survey
