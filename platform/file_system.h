// The host file system behind one small interface: every file the programs
// read or write, every directory they look into, is reached through a
// FileSystem. The real one (host_file_system) makes the POSIX calls; the
// tests put an in-memory one in its place that can inject each fault a disk
// or a shared drive can show.
//
// Every call is one host call and returns 0 or an errno value, as the
// kernel reports it (ENOSPC, EIO, EACCES ...). Turning those into the
// suite's error numbers is HostFile's job, in one place for both.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace survey {

enum class FileKind {
  none,     // nothing there
  regular,  // a file of data
  directory,
  other,  // a FIFO, a device, a socket
};

// What tells two names of one host file apart from two files: the device
// and the inode (case, "\", "..", hard and symbolic links all meet here).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::none;
  std::uint64_t size = 0;
  FileIdentity identity;
};

enum class OpenMode {
  read,    // an existing file
  write,   // created, or emptied when it exists
  append,  // created when missing; every write goes after the last byte
  update,  // reading and writing, created when missing
};

// One open file. Reads and writes may move fewer bytes than asked, as the
// host's calls do; `count` says how many went.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // From the current position, which moves on.
  virtual int read(char* data, std::size_t size, std::size_t& count) = 0;
  virtual int write(const char* data, std::size_t size, std::size_t& count) = 0;
  // At an offset; the position stays.
  virtual int read_at(std::uint64_t offset, char* data, std::size_t size, std::size_t& count) = 0;
  virtual int write_at(std::uint64_t offset, const char* data, std::size_t size,
                       std::size_t& count) = 0;
  virtual int status(FileStatus& status) = 0;
  // Cuts (or extends) the file to `size` bytes and sets the position there.
  virtual int truncate(std::uint64_t size) = 0;
  // The file's data on the disk (fdatasync).
  virtual int sync() = 0;
  // Starts writing the file's first `length` bytes to the disk without
  // waiting for them: a hint, which changes nothing the file holds (sync
  // still puts them there, and reports a failure to).
  virtual void start_writeback(std::uint64_t /*length*/) {}
  // An exclusive lock on the whole file that ends when the file is closed
  // or the process ends. Never waits: EAGAIN when another process holds a
  // lock on it, with that process's id in `holder` where the lock reports
  // one (else 0).
  virtual int try_lock(pid_t& holder) = 0;
  // A shared lock for reading, which any number of readers may hold at
  // once and a writer's lock excludes: EAGAIN (and `holder`) as try_lock.
  virtual int try_lock_shared(pid_t& holder) = 0;
  // Waits up to `timeout_ms` for a device or pipe opened without blocking
  // to take bytes: 0 when it will, ETIMEDOUT when it did not.
  virtual int wait_writable(int timeout_ms) = 0;
  virtual int close() = 0;

  // The host's descriptor of a file that is the host's own and open, else
  // -1. A record written at an offset goes straight to the host's pwrite
  // with it (HostFile::write_at), not through write_at: one function return
  // fewer after the system call (see RandomFile::write).
  int host_descriptor() const { return host_descriptor_; }

 protected:
  int host_descriptor_ = -1;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens without blocking: a FIFO without a writer or a device that is
  // not ready never holds the call up (a FIFO opened for writing without a
  // reader is ENXIO).
  virtual int open(const std::filesystem::path& path, OpenMode mode,
                   std::unique_ptr<OpenFile>& file) = 0;
  // Follows symbolic links; ENOENT (kind none) when nothing is there.
  virtual int status(const std::filesystem::path& path, FileStatus& status) = 0;
  // The host names in a directory, "." and ".." left out, in no order.
  virtual int list(const std::filesystem::path& directory, std::vector<std::string>& names) = 0;
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // A file (unlink); a directory is EISDIR.
  virtual int remove(const std::filesystem::path& path) = 0;
  // A new directory (EEXIST when something is there), and an empty one
  // removed (ENOTEMPTY when it holds anything).
  virtual int create_directory(const std::filesystem::path& path) = 0;
  virtual int remove_directory(const std::filesystem::path& path) = 0;
  virtual int current_directory(std::filesystem::path& directory) = 0;
  // Bytes available to the user on the file system holding `path` (0 when
  // it cannot be asked).
  virtual std::uint64_t free_bytes(const std::filesystem::path& path) = 0;
  // The absolute form with symbolic links resolved as far as the path
  // exists (the rest appended as it is, without "." and "..").
  virtual std::filesystem::path canonical(const std::filesystem::path& path) = 0;
};

// The host's own.
FileSystem& host_file_system();

}  // namespace survey
