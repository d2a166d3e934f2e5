// The companion's files, by host path, on the suite's file layer
// (platform/file_system.h): every file `survey` reads or writes is opened
// through a FileSystem, so the real disk and the tests' in-memory one with
// its faults are the same to it.
//
// Reading: only a regular file is read. A folder, a FIFO, a device or a
// socket is refused at once (opened without blocking, so none holds a run
// up). A file another program writes under its lock (an NEH file, a job, an
// STN file that a tool is appending to) is waited for, with one line to the
// user ("SITE.NEH is in use by process 4242: waiting for it"), and read
// under a shared lock, so no writer changes it while it is read.
//
// Writing: an output is a set of files in one folder (a shapefile's .shp,
// .shx, .dbf, .prj and .cpg and its other layers' files, a GeoPackage and
// its journal, or one file). StagedOutput writes the new set in a staging
// folder beside it and puts it in the old set's place only when it is
// complete and on the disk: afterwards the folder holds the old set or the
// new one, never a mixture (see StagedOutput).
//
// Failure: FileError in the suite's words for the fault, the ones the six
// programs show ("SITE.NEH: no such file in this folder (/home/ann/SITE.NEH)").
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_file.h"
#include "survey/io/errors.h"

namespace survey::companion {

// What the companion reaches its files through: the file system, and the
// way to tell the user a line while a run waits for another program
// (standard error, after the program's name).
struct FileLayer {
  FileSystem& system = host_file_system();
  std::function<void(const std::string& line)> tell = [](const std::string&) {};
};

// The message of a file fault: the suite's words (file_error_words, the
// six programs' own) for error number `number` (a HostFile number) met on
// `path`, and the FileError that carries them.
std::string file_fault_words(int number, const std::filesystem::path& path, FileSystem& files);
[[noreturn]] void file_fault(int number, const std::filesystem::path& path, FileSystem& files);
// The suite's error number for a host failure (an errno value) of a call
// that changes a folder (rename, remove, mkdir).
int folder_error_number(int host_error);

// A file opened for reading: a regular file, read under a shared lock
// (waiting while a writer holds its lock, see above) until it is closed.
class InputFile {
 public:
  InputFile(FileLayer& layer, const std::filesystem::path& path);
  InputFile(InputFile&&) = default;

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size();
  FileIdentity identity() const;
  // Up to `size` bytes from where the last read ended; 0 at the end.
  std::size_t read(char* data, std::size_t size);
  // The rest of the file.
  std::string read_rest();
  void close();

 private:
  FileSystem* files_;
  std::filesystem::path path_;
  HostFile file_;
};

// The bytes of a file (see InputFile).
std::string read_file(FileLayer& layer, const std::filesystem::path& path);
// Fails as reading it would when `path` is not a regular file.
void require_file(FileLayer& layer, const std::filesystem::path& path);

// A file of a staging folder (see StagedOutput) written piece by piece:
// each piece reaches the OS in one write. close() leaves it to the
// staging's commit to put it on the disk (a scratch file never goes there:
// it is copied into the output and removed).
class OutputFile {
 public:
  OutputFile(FileLayer& layer, const std::filesystem::path& path);
  void write(std::string_view bytes);
  void close();
  const std::filesystem::path& path() const { return path_; }

 private:
  FileSystem* files_;
  std::filesystem::path path_;
  HostFile file_;
};

// The bytes of the file `from` written after what `to` holds, in pieces
// that each end just after a `boundary` (a line break, or where a record
// starts), so that every piece that reaches the OS is whole; then `from`
// is removed. For a writer that puts part of its output in a scratch file
// (what follows all the points in a format) and joins them at the end.
void append_file(FileLayer& layer, const std::filesystem::path& from, OutputFile& to,
                 std::string_view boundary = "\n");

// One output: the set of files named `set` in the folder of `destination`
// (its own name first; a name in the set that the new output does not make
// is a file of the old set that goes with it).
//
// Made, it refuses an input (`inputs`) that is any file of the set, by any
// spelling, case or link (by FileIdentity), before anything is written;
// then takes the lock on the output (a hidden ".OUT.lock" beside it: a
// second run to the same OUT waits, telling the user, until the first is
// done), clears what an interrupted run to this OUT left (its staging, and
// a replacement it did not finish: taken on when the new set was complete,
// else taken back), and makes the staging folder ".OUT.staging".
//
// commit() flushes every staged file to the disk and puts the staged set in
// the old one's place: one rename for an output of one file; for a set,
// the old files go aside into a folder of their own, which is renamed in
// one step once all are there, then the new files take their places. A
// rename refused on the way puts back what had moved (the old set stays);
// a run killed on the way is finished or taken back by the next one. The
// destructor removes the staging and the lock: what an uncommitted run
// wrote is gone.
class StagedOutput {
 public:
  StagedOutput(FileLayer& layer, const std::filesystem::path& destination,
               std::vector<std::string> set = {},
               std::span<const std::filesystem::path> inputs = {});
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  ~StagedOutput();

  // Where to make the file that becomes `name` in the destination folder
  // (added to the set when it is not yet in it).
  std::filesystem::path staged(const std::string& name);
  std::filesystem::path staged_destination() { return staged(set_.front()); }
  // A file of the staging folder that is not part of the output (a
  // writer's scratch file): removed with the staging.
  std::filesystem::path scratch(const std::string& name) const { return staging_ / name; }
  const std::filesystem::path& folder() const { return folder_; }
  // The staging folder itself, for a library that makes a folder's files.
  const std::filesystem::path& staging_folder() const { return staging_; }
  FileLayer& layer() const { return *layer_; }
  void commit();

 private:
  std::filesystem::path hidden(std::string_view what) const;
  void take_lock();
  void recover();
  void open(std::vector<std::string> set, std::span<const std::filesystem::path> inputs);
  void swap_in(const std::vector<std::string>& made, const std::vector<std::string>& old);

  FileLayer* layer_;
  FileSystem& files_;
  std::filesystem::path destination_;
  std::filesystem::path folder_;
  std::vector<std::string> set_;
  std::filesystem::path staging_;
  std::filesystem::path lock_path_;
  HostFile lock_;
  bool committed_ = false;
};

// Fails when `output` is the same file as `input` (by case, "..", a link):
// writing it would lose what is being read.
void refuse_same_file(FileLayer& layer, const std::filesystem::path& output,
                      const std::filesystem::path& input);

// A folder and everything in it removed, as far as it goes.
void remove_tree(FileSystem& files, const std::filesystem::path& folder);

// The earlier bare words of a HostFile error number ("no such file"), for
// the check's message of a job it cannot read; the message of a file fault
// is file_fault_words, in the words of the six programs.
std::string describe_file_error(int error_number);

}  // namespace survey::companion
