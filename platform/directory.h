// The host side of a directory listing: the entries of one host directory
// and the free space of the file system that holds a path. Names come back
// in CP437 (a character CP437 cannot show, or a byte that is not UTF-8,
// becomes "?"), so the listing prints them as the screen shows any text.
//
// Failure: a directory that cannot be read gives no entries; a path whose
// file system cannot be asked gives 0 free bytes. Neither throws: the
// callers use the listing only to show what is there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace survey {

struct DirectoryEntry {
  std::string name;       // CP437, as the file system gives it
  std::string host_name;  // the name as the host stores it (UTF-8)
  bool is_directory = false;
};

// Every entry of the directory except "." and "..", in no particular order.
std::vector<DirectoryEntry> read_directory(const std::filesystem::path& directory,
                                           FileSystem& files = host_file_system());

// Bytes available to the user on the file system holding `path`.
std::uint64_t free_bytes(const std::filesystem::path& path, FileSystem& files = host_file_system());

}  // namespace survey
