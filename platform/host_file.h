// An open host file under the suite's error numbers: the one place that
// turns host failures (errno values of the file system) into them, shared
// by the text files, the record files and the printer. Move-only; the
// destructor closes. Every call returns 0 or the error number (the caller
// throws it where the operation failed):
//   opening: 53 a missing file opened for reading, 76 a missing directory
//   on the way, 75 a directory, a FIFO or a device given as a data file or
//   a permission refused, 64 a name the host cannot take (too long), 61 no
//   room to create it;
//   writing: 61 a full disk, a file size limit or a write that moves
//   nothing; any other failure 57;
//   a printer device or FIFO that takes nothing for 5 s: 24.
//
// Data files are opened without blocking and checked before anything is
// read or written, so a FIFO or a device never holds a run up. The layer
// keeps the size of a regular file it writes itself: it reads it once when
// the file is opened and again when the lock is taken, and counts what it
// writes (a file only read is asked, since another run may change it). A
// write the host cut short (a full disk, a size limit) is taken back, so
// no part of a line or record is left for a later run to read as data. A
// file that was written is flushed to the disk (fdatasync) when it is
// closed.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/file_system.h"
#include "platform/tool_error.h"

namespace survey {

class HostFile {
 public:
  enum class Access {
    read,     // an existing file
    write,    // created, or emptied when it exists
    append,   // created when missing; every write goes after the last byte
    update,   // reading and writing, created when missing
    printer,  // append, and a device or a FIFO is welcome too
  };
  // How long a printer device or FIFO may take nothing before it counts as
  // not answering.
  static constexpr int kPrinterWaitMs = 5000;

  HostFile() = default;
  static HostFile open(const std::filesystem::path& path, Access access, int& error,
                       FileSystem& files = host_file_system());
  HostFile(HostFile&& other) noexcept = default;
  HostFile& operator=(HostFile&& other) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile();

  bool is_open() const { return file_ != nullptr; }
  // Up to `size` bytes from the current position; `count` 0 at the end.
  int read(char* data, std::size_t size, std::size_t& count);
  // Bytes from `offset` until `size` or the end of the file.
  int read_at(std::uint64_t offset, char* data, std::size_t size, std::size_t& count);
  // All of `bytes` in one write (the rest again only when the host took
  // less, as a pipe or a device may).
  int write(std::string_view bytes);
  // Written here, where its callers inline it: see RandomFile::write.
  int write_at(std::uint64_t offset, std::string_view bytes) {
    if (!file_) return err::kBadFileNumber;
    written_ = true;
    if (bytes.empty()) return 0;
    // A record goes in one call of the host's own pwrite (a file that is
    // not the host's through its write_at), again only where the host took
    // less or failed.
    const int fd = file_->host_descriptor();
    const ssize_t n = fd >= 0 ? pwrite_here(fd, bytes, offset) : -1;
    if (n != static_cast<ssize_t>(bytes.size())) [[unlikely]]
      return write_at_otherwise(offset, bytes, n);
    if (regular_ && offset + bytes.size() > size_) size_ = offset + bytes.size();
    return 0;
  }
  int size(std::uint64_t& bytes) const;
  int identity(FileIdentity& identity) const;
  // Takes the file's lock without waiting: 0 when it is held (and the size
  // read again), else err::kFileAlreadyOpen with the holder's process id
  // (0 when not known) in `holder`; another failure 57.
  int try_lock(long& holder);
  // The same for a lock shared with other readers, which keeps a writer
  // out while it is held.
  int try_lock_shared(long& holder);
  // What was written, on the disk now (also for a file another library
  // wrote and this one only opened for reading).
  int sync();
  // Starts what was written on its way to the disk without waiting for it,
  // for a file that is finished but not yet closed: its sync then waits for
  // less.
  void start_writeback() {
    if (file_ && regular_ && written_) file_->start_writeback(size_);
  }
  int close();
  // Closes without putting what was written on the disk: for a file that
  // another step puts there (a staged output, synced when it is put in
  // place) or that nothing needs after the run (a scratch file).
  int close_without_sync();

 private:
  HostFile(std::unique_ptr<OpenFile> file, bool regular, std::uint64_t size)
      : file_(std::move(file)), regular_(regular), size_(size) {}
  int take_back_sequential(std::size_t written, int error);
  int take_back_at(std::uint64_t end, int error);
  int write_rest_at(std::uint64_t offset, std::string_view bytes, int error, std::size_t n);
  // The host's pwrite as its system call, made where the write is inlined:
  // the C library's function is one return more after the call. -1 for a
  // failure, which the file's own write_at then meets and reports again.
  static ssize_t pwrite_here(int fd, std::string_view bytes, std::uint64_t offset) {
#if defined(__linux__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
    long result = SYS_pwrite64;
    register long at __asm__("r10") = static_cast<long>(offset);
    __asm__ volatile("syscall"
                     : "+a"(result)
                     : "D"(static_cast<long>(fd)), "S"(bytes.data()), "d"(bytes.size()), "r"(at)
                     : "rcx", "r11", "memory");
    return result < 0 ? -1 : result;
#else
    return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
#endif
  }
  // write_at after the host's pwrite moved `n` bytes (-1: none, or not
  // called).
  int write_at_otherwise(std::uint64_t offset, std::string_view bytes, ssize_t n);

  std::unique_ptr<OpenFile> file_;
  bool regular_ = false;
  std::uint64_t size_ = 0;  // of a regular file: as the layer has made it
  bool written_ = false;
  bool locked_ = false;
};

}  // namespace survey
