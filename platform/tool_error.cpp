#include "platform/tool_error.h"

#include "platform/file_system.h"

namespace survey {

namespace fs = std::filesystem;

namespace {

// The host path as the user can find it: absolute, without "./".
fs::path shown_path(const fs::path& path, FileSystem& files) {
  fs::path here;
  if (path.is_relative() && files.current_directory(here) == 0)
    return (here / path).lexically_normal();
  return path.lexically_normal();
}

bool in_current_folder(const fs::path& path, FileSystem& files) {
  fs::path here;
  return files.current_directory(here) == 0 &&
         shown_path(path, files).parent_path() == here.lexically_normal();
}

FileKind kind_of(const fs::path& path, FileSystem& files) {
  FileStatus status;
  return files.status(path, status) == 0 ? status.kind : FileKind::none;
}

}  // namespace

std::string file_error_words(int number, std::string_view name, const fs::path& path,
                             FileSystem& files) {
  const std::string file(name);
  // The host path after the name, unless the name is that path already.
  const std::string shown = shown_path(path, files).string();
  const std::string where = shown == file ? std::string() : " (" + shown + ")";
  switch (number) {
    case err::kFileNotFound:
      return file +
             (in_current_folder(path, files) ? ": no such file in this folder" : ": no such file") +
             where;
    case err::kPathNotFound:
      return file + ": the folder it is in does not exist" + where;
    case err::kPathFileAccessError:
      switch (kind_of(path, files)) {
        case FileKind::directory:
          return file + " is a folder, not a file" + where;
        case FileKind::other:
          return file + " is a device or a pipe, not a file" + where;
        default:
          break;
      }
      return file + ": permission denied, the file cannot be used" + where;
    case err::kBadFileName:
      return file + ": not a file name this computer can use" + where;
    case err::kDiskFull:
      return file + ": the disk is full; make room and run again" + where;
    case err::kDeviceIoError:
      return file + ": the disk reported an error" + where;
    case err::kInputPastEnd:
      return file + ": the file ends before the data it should hold" + where;
    default:
      return file + where;
  }
}

}  // namespace survey
