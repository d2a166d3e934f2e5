/*
 * Carries out file and directory requests with POSIX calls and reports most failures as errno
 * values, with 0 for success. HostFileSystem keeps no state of its own: its open turns a mode into
 * flags and hands the caller a PosixFile, which owns the descriptor until close or destruction.
 * Reads and writes go through moved, which sets the byte count, and it relies on retried to repeat
 * calls that a signal interrupted. Both status calls share status_of, so a file looks the same
 * whether asked by path or by descriptor.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace survey {

namespace fs = std::filesystem;

namespace {

// The result is never FileKind::none: that value is left for a path whose stat failed.
FileStatus status_of(const struct stat& st) {
  FileStatus status;
  status.kind = S_ISREG(st.st_mode)   ? FileKind::regular
                : S_ISDIR(st.st_mode) ? FileKind::directory
                                      : FileKind::other;
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return status;
}

// The result of a call that reports -1 and errno, retried when a signal
// cut it short.
template <typename Call>
int retried(Call call, ssize_t& result) {
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result < 0 ? errno : 0;
}

class PosixFile final : public OpenFile {
 public:
  // The descriptor is held twice, in fd_ and in the base class's host_descriptor_; close must
  // reset both.
  explicit PosixFile(int fd) : fd_(fd) { host_descriptor_ = fd; }
  ~PosixFile() override { close(); }

  int read(char* data, std::size_t size, std::size_t& count) override {
    return moved([&] { return ::read(fd_, data, size); }, count);
  }
  int write(const char* data, std::size_t size, std::size_t& count) override {
    return moved([&] { return ::write(fd_, data, size); }, count);
  }
  int read_at(std::uint64_t offset, char* data, std::size_t size, std::size_t& count) override {
    return moved([&] { return ::pread(fd_, data, size, static_cast<off_t>(offset)); }, count);
  }
  int write_at(std::uint64_t offset, const char* data, std::size_t size,
               std::size_t& count) override {
    // One call of a record or a line; again only when a signal cut it short.
    const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
    // The usual case returns here without going through moved. A short write also counts as
    // success, so the caller has to look at count.
    if (n >= 0) [[likely]] {
      count = static_cast<std::size_t>(n);
      return 0;
    }
    count = 0;
    if (errno != EINTR) return errno;
    return moved([&] { return ::pwrite(fd_, data, size, static_cast<off_t>(offset)); }, count);
  }
  int status(FileStatus& status) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    status = status_of(st);
    return 0;
  }
  int truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return errno;
    // ftruncate leaves the position alone. Cutting a file to 40 bytes with the position at 100
    // would otherwise put the next write at 100, with 60 zero bytes before it.
    if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) return errno;
    return 0;
  }
  int sync() override {
    ssize_t result;
    return retried([&] { return static_cast<ssize_t>(::fdatasync(fd_)); }, result);
  }
  // A length of 0 reaches to the end of the file, as sync_file_range defines it.
  void start_writeback(std::uint64_t length) override {
    // A failure to start shows where it matters, at the sync.
    static_cast<void>(
        ::sync_file_range(fd_, 0, static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE));
  }
  int try_lock(pid_t& holder) override { return set_lock(F_WRLCK, holder); }
  int try_lock_shared(pid_t& holder) override { return set_lock(F_RDLCK, holder); }
  int wait_writable(int timeout_ms) override {
    pollfd p{fd_, POLLOUT, 0};
    ssize_t ready;
    const int error =
        retried([&] { return static_cast<ssize_t>(::poll(&p, 1, timeout_ms)); }, ready);
    if (error != 0) return error;
    // poll also counts an error or hang-up as ready, so 0 can come back for these too; the write
    // that follows reports them.
    return ready > 0 ? 0 : ETIMEDOUT;
  }
  int close() override {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    // Cleared before the host call, so a second close, or the destructor after a close, does
    // nothing. The number may by then belong to another open file.
    fd_ = -1;
    host_descriptor_ = -1;
    // The descriptor is gone even when close reports an error; no retry.
    if (::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
  }

 private:
  // An fcntl lock of `type` on the whole file, without waiting.
  int set_lock(short type, pid_t& holder) {
    holder = 0;
    // The zeroed l_start and l_len mean from the first byte to the end, however far the file
    // grows. These locks belong to the process: they never conflict with its own, and closing any
    // descriptor of the same file drops them.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_SETLK, &lock) == 0) return 0;
    const int error = errno;
    // POSIX allows either value for a lock held elsewhere; both leave here as EAGAIN.
    if (error != EAGAIN && error != EACCES) return error;
    struct flock held {};
    held.l_type = type;
    held.l_whence = SEEK_SET;
    // A second, separate question to the host: if the other process lets go in between, holder
    // stays 0 although the lock was refused.
    if (::fcntl(fd_, F_GETLK, &held) == 0 && held.l_type != F_UNLCK) holder = held.l_pid;
    return EAGAIN;
  }
  template <typename Call>
  static int moved(Call call, std::size_t& count) {
    ssize_t n;
    const int error = retried(call, n);
    // End of file is no error: a read there returns 0 with a count of 0.
    count = error == 0 ? static_cast<std::size_t>(n) : 0;
    return error;
  }

  int fd_;
};

int open_flags(OpenMode mode) {
  // Programs started later do not inherit the descriptor, a FIFO or device does not block the
  // open, and a terminal does not become the controlling one.
  const int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (mode) {
    case OpenMode::read:
      return flags | O_RDONLY;
    case OpenMode::write:
      return flags | O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::append:
      // With O_APPEND, Linux puts even a pwrite at the end of the file, whatever its offset.
      return flags | O_WRONLY | O_CREAT | O_APPEND;
    case OpenMode::update:
      break;
  }
  return flags | O_RDWR | O_CREAT;
}

class HostFileSystem final : public FileSystem {
 public:
  int open(const fs::path& path, OpenMode mode, std::unique_ptr<OpenFile>& file) override {
    ssize_t fd;
    // The mode 0666 applies only to a file being created, and the process's umask narrows it. On
    // failure `file` keeps what it held.
    const int error = retried(
        [&] { return static_cast<ssize_t>(::open(path.c_str(), open_flags(mode), 0666)); }, fd);
    if (error != 0) return error;
    file = std::make_unique<PosixFile>(static_cast<int>(fd));
    return 0;
  }
  int status(const fs::path& path, FileStatus& status) override {
    struct stat st;
    // Reset first, so a failed stat leaves kind none rather than the result of an earlier call.
    status = FileStatus();
    if (::stat(path.c_str(), &st) != 0) return errno;
    status = status_of(st);
    return 0;
  }
  int list(const fs::path& directory, std::vector<std::string>& names) override {
    names.clear();
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return errno;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return 0;
  }
  int rename(const fs::path& from, const fs::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  int remove(const fs::path& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
  int create_directory(const fs::path& path) override {
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
  }
  int remove_directory(const fs::path& path) override {
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
  }
  int current_directory(fs::path& directory) override {
    // The error_code form reports a deleted or unreadable current directory as a value instead of
    // throwing.
    std::error_code ec;
    directory = fs::current_path(ec);
    return ec.value();
  }
  std::uint64_t free_bytes(const fs::path& path) override {
    // Blocks available to unprivileged users times the fragment size.
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return 0;
    // For example, 1000 available blocks of 4096 bytes give 4,096,000. Both factors are widened
    // before multiplying, so the product is formed in 64 bits.
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
  }
  fs::path canonical(const fs::path& path) override {
    std::error_code ec;
    fs::path result = fs::weakly_canonical(fs::absolute(path, ec), ec);
    // When links cannot be resolved, the fallback works on the text alone: "." and ".." are
    // removed but links stay. DosNames compares these paths part by part, so it needs an absolute,
    // normalized form either way.
    return ec ? fs::absolute(path, ec).lexically_normal() : result;
  }
};

}  // namespace

FileSystem& host_file_system() {
  // Built on the first call and shared by all callers; C++ makes that first construction happen
  // once even with several threads.
  static HostFileSystem host;
  return host;
}

}  // namespace survey
