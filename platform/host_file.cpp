#include "platform/host_file.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/tool_error.h"

namespace survey {

namespace fs = std::filesystem;

namespace {

OpenMode mode_of(HostFile::Access access) {
  switch (access) {
    case HostFile::Access::read:
      return OpenMode::read;
    case HostFile::Access::write:
      return OpenMode::write;
    case HostFile::Access::update:
      return OpenMode::update;
    case HostFile::Access::append:
    case HostFile::Access::printer:
      break;
  }
  return OpenMode::append;
}

int open_error(int error, const fs::path& path, HostFile::Access access, FileSystem& files) {
  switch (error) {
    case ENOENT: {
      if (access != HostFile::Access::read) return err::kPathNotFound;
      const fs::path parent = path.parent_path();
      FileStatus status;
      const bool dir_there = parent.empty() || (files.status(parent, status) == 0 &&
                                                status.kind == FileKind::directory);
      return dir_there ? err::kFileNotFound : err::kPathNotFound;
    }
    case ENOTDIR:
    case ELOOP:
      return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case ENXIO:  // a FIFO without a reader, a device that is not there
    case EWOULDBLOCK:
      return err::kPathFileAccessError;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return err::kBadFileName;
    case ENOSPC:
    case EDQUOT:
      return err::kDiskFull;
    default:
      return err::kDeviceIoError;
  }
}

int write_error(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return err::kDiskFull;
    default:
      return err::kDeviceIoError;
  }
}

// A printer FIFO nobody reads yet cannot be opened for writing; it is
// tried again for as long as a printer may take to answer.
int open_printer(FileSystem& files, const fs::path& path, std::unique_ptr<OpenFile>& file) {
  constexpr auto kStep = std::chrono::milliseconds(50);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(HostFile::kPrinterWaitMs);
  for (;;) {
    const int error = files.open(path, OpenMode::append, file);
    if (error != ENXIO) return error;
    if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
    std::this_thread::sleep_for(kStep);
  }
}

}  // namespace

HostFile HostFile::open(const fs::path& path, Access access, int& error, FileSystem& files) {
  std::unique_ptr<OpenFile> file;
  const int host_error = access == Access::printer ? open_printer(files, path, file)
                                                   : files.open(path, mode_of(access), file);
  if (host_error == ETIMEDOUT) {
    error = err::kDeviceTimeout;
    return HostFile();
  }
  if (host_error != 0) {
    error = open_error(host_error, path, access, files);
    return HostFile();
  }
  FileStatus status;
  if (file->status(status) != 0) {
    error = err::kDeviceIoError;
    return HostFile();
  }
  // Only a regular file holds data; a directory is never a file, and a
  // FIFO or a device only ever the printer.
  const bool regular = status.kind == FileKind::regular;
  if (status.kind == FileKind::directory || (!regular && access != Access::printer)) {
    error = err::kPathFileAccessError;
    return HostFile();
  }
  error = 0;
  return HostFile(std::move(file), regular, regular ? status.size : 0);
}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::move(other.file_);
    regular_ = other.regular_;
    size_ = other.size_;
    written_ = std::exchange(other.written_, false);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

HostFile::~HostFile() { close(); }

int HostFile::read(char* data, std::size_t size, std::size_t& count) {
  count = 0;
  if (!file_) return err::kBadFileNumber;
  const int error = file_->read(data, size, count);
  if (error == 0) return 0;
  return error == EISDIR ? err::kPathFileAccessError : err::kDeviceIoError;
}

int HostFile::read_at(std::uint64_t offset, char* data, std::size_t size, std::size_t& count) {
  count = 0;
  if (!file_) return err::kBadFileNumber;
  while (count < size) {
    std::size_t n = 0;
    if (file_->read_at(offset + count, data + count, size - count, n) != 0)
      return err::kDeviceIoError;
    if (n == 0) break;
    count += n;
  }
  return 0;
}

// The bytes a sequential write had moved when it failed go again: the
// file is cut to what it held before (its size now, less those bytes, so
// that lines another run appended meanwhile stay).
int HostFile::take_back_sequential(std::size_t written, int error) {
  if (!regular_ || written == 0) return error;
  FileStatus status;
  if (file_->status(status) == 0 && status.size >= written) {
    const std::uint64_t before = status.size - written;
    if (file_->truncate(before) == 0) size_ = before;
  }
  return error;
}

// A record write that failed after it had grown the file to `end`: the
// file is cut to the size it had before.
int HostFile::take_back_at(std::uint64_t end, int error) {
  if (regular_ && end > size_) (void)file_->truncate(size_);
  return error;
}

int HostFile::write(std::string_view bytes) {
  if (!file_) return err::kBadFileNumber;
  written_ = true;
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t n = 0;
    const int error = file_->write(bytes.data() + done, bytes.size() - done, n);
    if (!regular_ && (error == EAGAIN || error == EWOULDBLOCK)) {
      // A printer port or pipe that is full: it gets a while to take more.
      if (file_->wait_writable(kPrinterWaitMs) != 0) return err::kDeviceTimeout;
      continue;
    }
    if (error != 0) return take_back_sequential(done, write_error(error));
    if (n == 0) return take_back_sequential(done, err::kDiskFull);
    done += n;
  }
  if (regular_) size_ += done;
  return 0;
}

int HostFile::write_at_otherwise(std::uint64_t offset, std::string_view bytes, ssize_t n) {
  if (n > 0) return write_rest_at(offset, bytes, 0, static_cast<std::size_t>(n));
  // Nothing went (a file that is not the host's, a signal before any byte,
  // or a failure, which the file's own call reports again): through the
  // file's write_at.
  std::size_t done = 0;
  const int error = file_->write_at(offset, bytes.data(), bytes.size(), done);
  if (error != 0 || done != bytes.size()) return write_rest_at(offset, bytes, error, done);
  if (regular_ && offset + done > size_) size_ = offset + done;
  return 0;
}

// After the first call of a write at `offset`, which failed with `error` or
// moved `n` bytes: the rest again until all went, the host failed or took
// nothing.
int HostFile::write_rest_at(std::uint64_t offset, std::string_view bytes, int error,
                            std::size_t n) {
  std::size_t done = 0;
  for (;;) {
    if (error != 0) return take_back_at(offset + done, write_error(error));
    if (n == 0) return take_back_at(offset + done, err::kDiskFull);
    done += n;
    if (done >= bytes.size()) break;
    error = file_->write_at(offset + done, bytes.data() + done, bytes.size() - done, n);
  }
  if (regular_ && offset + done > size_) size_ = offset + done;
  return 0;
}

int HostFile::size(std::uint64_t& bytes) const {
  bytes = 0;
  if (!file_) return err::kBadFileNumber;
  // A file this run writes, or holds the lock on, is as the layer made
  // it; one it only reads may grow or shrink under another run.
  if (regular_ && (written_ || locked_)) {
    bytes = size_;
    return 0;
  }
  FileStatus status;
  if (file_->status(status) != 0) return err::kDeviceIoError;
  bytes = status.size;
  return 0;
}

int HostFile::identity(FileIdentity& identity) const {
  if (!file_) return err::kBadFileNumber;
  FileStatus status;
  if (file_->status(status) != 0) return err::kDeviceIoError;
  identity = status.identity;
  return 0;
}

namespace {

int lock_error(int error) {
  if (error == EAGAIN) return err::kFileAlreadyOpen;
  return error != 0 ? err::kDeviceIoError : 0;
}

}  // namespace

int HostFile::try_lock(long& holder) {
  holder = 0;
  if (!file_) return err::kBadFileNumber;
  pid_t pid = 0;
  const int error = lock_error(file_->try_lock(pid));
  holder = pid;
  if (error != 0) return error;
  // Another run may have written the file until it let go of the lock.
  FileStatus status;
  if (file_->status(status) != 0) return err::kDeviceIoError;
  if (regular_) size_ = status.size;
  locked_ = true;
  return 0;
}

int HostFile::try_lock_shared(long& holder) {
  holder = 0;
  if (!file_) return err::kBadFileNumber;
  pid_t pid = 0;
  const int error = file_->try_lock_shared(pid);
  holder = pid;
  // A file system that keeps no locks has no writer's lock to wait for.
  return error == ENOLCK ? 0 : lock_error(error);
}

int HostFile::sync() {
  if (!file_) return err::kBadFileNumber;
  const int error = regular_ ? file_->sync() : 0;
  return error != 0 ? write_error(error) : 0;
}

int HostFile::close_without_sync() {
  written_ = false;
  return close();
}

int HostFile::close() {
  if (!file_) return 0;
  std::unique_ptr<OpenFile> file = std::move(file_);
  // What a run wrote reaches the disk before the run is done with it, so a
  // power cut after the run cannot take it back.
  const int sync_error = regular_ && std::exchange(written_, false) ? file->sync() : 0;
  const int close_error = file->close();
  if (sync_error != 0) return write_error(sync_error);
  return close_error != 0 ? write_error(close_error) : 0;
}

}  // namespace survey
