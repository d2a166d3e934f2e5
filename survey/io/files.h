// Files of `survey`, by host path. Reading takes a whole file at once; what
// a subcommand writes goes into a staging folder beside its destination
// and is renamed over it only when complete, so a failed run leaves no
// half-written file under the name asked for (an older file of that name
// stays as it was).
//
// Failure: FileError in plain words, naming the file ("cannot read
// x.STN: permission denied").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"

namespace survey::companion {

// The bytes of a regular file.
std::string read_host_file(const std::filesystem::path& path);
// Fails as read_host_file does when `path` is missing or is a directory.
void require_file(const std::filesystem::path& path);

// A file written line by line: each finished piece reaches the OS in one
// write.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path);
  void write(std::string_view bytes);
  void close();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  HostFile file_;
};

// The staging folder of one run: files are made under staged(name) and
// moved to their destinations by commit(). The destructor removes whatever
// is still staged.
class StagedOutput {
 public:
  // For files of the folder of `destination` (which must exist).
  explicit StagedOutput(const std::filesystem::path& destination);
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  ~StagedOutput();

  // Where to make the file that becomes `final_name` in the destination
  // folder, and a record that it is to be moved there.
  std::filesystem::path staged(const std::string& final_name);
  // The staged path of the destination itself.
  std::filesystem::path staged_destination() { return staged(destination_name_); }
  // Moves every staged file that exists to its destination.
  void commit();

 private:
  std::filesystem::path folder_;
  std::filesystem::path staging_;
  std::string destination_name_;
  std::vector<std::string> names_;
};

// Fails when `output` names the same file as `input` (by case, "..", a
// link): writing it would lose what is being read.
void refuse_same_file(const std::filesystem::path& output, const std::filesystem::path& input);

// Plain words for an error number of HostFile.
std::string describe_file_error(int error_number);
// Plain words for the error the last failed C library call left.
std::string describe_errno();

}  // namespace survey::companion
