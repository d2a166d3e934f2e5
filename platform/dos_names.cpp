#include "platform/dos_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/tool_error.h"

namespace survey {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameLength = 255;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The CP437 form of a host name, or nothing when a byte sequence is not
// UTF-8 or a character has no CP437 code (such a name matches only exactly).
std::optional<std::string> host_name_as_cp437(std::string_view utf8) {
  bool exact = false;
  std::string cp437 = utf8_to_cp437(utf8, &exact);
  if (!exact) return std::nullopt;
  return cp437;
}

bool same_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (cp437_upper(static_cast<std::uint8_t>(a[i])) !=
        cp437_upper(static_cast<std::uint8_t>(b[i])))
      return false;
  }
  return true;
}

enum class Kind { any, directory };

bool is_kind(const fs::path& path, Kind kind) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return false;
  return kind == Kind::any || fs::is_directory(status);
}

// The entry of `dir` that a typed component (CP437, upper-cased) names:
// the exact host name when it exists, else the first match without regard
// to case in byte order. Nothing when none matches; ToolError 75 when the
// directory cannot be read.
std::optional<fs::path> find_entry(const fs::path& dir, std::string_view cp437, Kind kind) {
  const std::string host = cp437_to_utf8(cp437);
  if (is_kind(dir / host, kind)) return dir / host;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    if (ec == std::errc::permission_denied) error_stop(err::kPathFileAccessError);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
      error_stop(err::kPathNotFound);
    error_stop(err::kDeviceIoError);
  }
  std::optional<std::string> best;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    const std::optional<std::string> as_cp437 = host_name_as_cp437(name);
    if (!as_cp437 || !same_without_case(*as_cp437, cp437)) continue;
    if (!is_kind(it->path(), kind)) continue;
    if (!best || name < *best) best = name;
  }
  if (!best) return std::nullopt;
  return dir / *best;
}

// True when `inner` is `outer` or lies inside it.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // the trailing "" of "dir/"
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

}  // namespace

std::string dos_file_name(std::string_view typed) {
  std::string name(typed.substr(0, kMaxNameLength));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

DosNames::DosNames(SettingLookup setting) : setting_(std::move(setting)) {}

DosNames DosNames::from_environment() {
  return DosNames([](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

std::optional<fs::path> DosNames::drive_directory(char letter) const {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  std::optional<std::string> dir = setting_(std::string("SURVEY_DRIVE_") + letter);
  if ((!dir || dir->empty()) && letter == 'C') dir = setting_("HOME");
  if (!dir || dir->empty()) return std::nullopt;
  return fs::path(*dir);
}

fs::path DosNames::resolve(std::string_view dos_name) const {
  const std::string name = dos_file_name(dos_name);
  if (name.empty() || name.find('\0') != std::string::npos) error_stop(err::kBadFileName);

  std::string_view rest = name;
  std::optional<char> drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (rest[0] < 'A' || rest[0] > 'Z') error_stop(err::kBadFileName);
    drive = rest[0];
    rest.remove_prefix(2);
  }

  fs::path at;
  if (!rest.empty() && is_separator(rest.front())) {
    const std::optional<fs::path> root = drive_directory(drive.value_or('C'));
    if (!root) error_stop(err::kBadFileName);
    at = *root;
  } else if (drive) {
    const std::optional<fs::path> root = drive_directory(*drive);
    if (!root) error_stop(err::kBadFileName);
    // A drive without a path means that drive's current directory: the
    // current directory when it lies on the drive, else the drive's root.
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    at = !ec && lies_within(cwd, *root) ? cwd : *root;
  } else {
    at = ".";
  }

  // Split into components; empty ones (doubled or trailing separators) go.
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    const auto end = std::find_if(rest.begin(), rest.end(), is_separator);
    const std::size_t length = static_cast<std::size_t>(end - rest.begin());
    if (length > 0) parts.push_back(rest.substr(0, length));
    rest.remove_prefix(std::min(rest.size(), length + 1));
  }

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    // A wildcard names no one file: "*" must never become a file "*.NEH".
    if (part.find_first_of("*?") != std::string_view::npos) error_stop(err::kBadFileName);
    if (part == "." || part == "..") {
      if (!is_kind(at, Kind::directory)) error_stop(err::kPathNotFound);
      at /= std::string(part);
      continue;
    }
    if (!is_kind(at, Kind::directory)) error_stop(err::kPathNotFound);
    const std::optional<fs::path> found = find_entry(at, part, last ? Kind::any : Kind::directory);
    if (found) {
      at = *found;
    } else if (last) {
      at /= cp437_to_utf8(part);  // a new file takes the upper-cased name
    } else {
      error_stop(err::kPathNotFound);
    }
  }
  return at;
}

// ---------------------------------------------------------------------------
// HostFile

namespace {

int open_error(int error, const fs::path& path, HostFile::Access access) {
  switch (error) {
    case ENOENT: {
      if (access != HostFile::Access::read) return err::kPathNotFound;
      std::error_code ec;
      const fs::path parent = path.parent_path();
      const bool dir_there = parent.empty() || fs::is_directory(parent, ec);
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

// The size of a regular file, or -1 for a pipe, a device or an error.
off_t regular_size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

// A write the host cut short (a full disk, a file size limit) is taken
// back: a regular file is cut to the size it had before, so no part of a
// line or record is left for a later run to read as data. Returns `error`.
int take_back(int fd, off_t size_before, int error) {
  if (size_before >= 0 && regular_size(fd) > size_before && ::ftruncate(fd, size_before) == 0)
    ::lseek(fd, size_before, SEEK_SET);
  return error;
}

}  // namespace

HostFile HostFile::open(const fs::path& path, Access access, int& error) {
  int flags = O_CLOEXEC;
  switch (access) {
    case Access::read:
      flags |= O_RDONLY;
      break;
    case Access::write:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Access::append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
    case Access::update:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = open_error(errno, path, access);
    return HostFile();
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = err::kPathFileAccessError;
    return HostFile();
  }
  error = 0;
  return HostFile(fd);
}

HostFile::HostFile(HostFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HostFile::~HostFile() { close(); }

int HostFile::read(char* data, std::size_t size, std::size_t& count) {
  count = 0;
  if (fd_ < 0) return err::kBadFileNumber;
  ssize_t n;
  do {
    n = ::read(fd_, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EISDIR ? err::kPathFileAccessError : err::kDeviceIoError;
  count = static_cast<std::size_t>(n);
  return 0;
}

int HostFile::read_at(std::uint64_t offset, char* data, std::size_t size, std::size_t& count) {
  count = 0;
  if (fd_ < 0) return err::kBadFileNumber;
  while (count < size) {
    const ssize_t n = ::pread(fd_, data + count, size - count, static_cast<off_t>(offset + count));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return err::kDeviceIoError;
    if (n == 0) break;
    count += static_cast<std::size_t>(n);
  }
  return 0;
}

int HostFile::write(std::string_view bytes) {
  if (fd_ < 0) return err::kBadFileNumber;
  const off_t size_before = regular_size(fd_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return take_back(fd_, size_before, write_error(errno));
    if (n == 0) return take_back(fd_, size_before, err::kDiskFull);
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int HostFile::write_at(std::uint64_t offset, std::string_view bytes) {
  if (fd_ < 0) return err::kBadFileNumber;
  const off_t size_before = regular_size(fd_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return take_back(fd_, size_before, write_error(errno));
    if (n == 0) return take_back(fd_, size_before, err::kDiskFull);
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int HostFile::size(std::uint64_t& bytes) const {
  bytes = 0;
  if (fd_ < 0) return err::kBadFileNumber;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return err::kDeviceIoError;
  bytes = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int HostFile::close() {
  if (fd_ < 0) return 0;
  const int fd = std::exchange(fd_, -1);
  // The descriptor is gone even when close reports an error; no retry.
  if (::close(fd) != 0 && errno != EINTR) return write_error(errno);
  return 0;
}

}  // namespace survey
