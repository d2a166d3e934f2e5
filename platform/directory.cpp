#include "platform/directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/cp437.h"

namespace survey {

namespace {

// Host names are UTF-8; the console shows CP437. A code point CP437 has no
// glyph for, and a byte that does not start a valid UTF-8 sequence, show as
// "?".
std::string utf8_to_cp437(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    }
    bool valid = length > 0 && i + length <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back('?');
      ++i;
      continue;
    }
    const int byte = unicode_to_cp437(code);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += length;
  }
  return out;
}

}  // namespace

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
