#include "survey/io/files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "common/file_lock.h"
#include "platform/tool_error.h"

namespace survey::companion {

namespace fs = std::filesystem;

namespace {

constexpr auto kRetry = std::chrono::milliseconds(50);
constexpr std::size_t kReadPiece = 1 << 16;

FileKind kind_of(FileSystem& files, const fs::path& path) {
  FileStatus status;
  return files.status(path, status) == 0 ? status.kind : FileKind::none;
}

bool there(FileSystem& files, const fs::path& path) {
  return kind_of(files, path) != FileKind::none;
}

}  // namespace

std::string file_fault_words(int number, const fs::path& path, FileSystem& files) {
  return file_error_words(number, path.string(), path, files);
}

void file_fault(int number, const fs::path& path, FileSystem& files) {
  throw FileError(file_fault_words(number, path, files));
}

int folder_error_number(int host_error) {
  switch (host_error) {
    case ENOENT:
    case ENOTDIR:
      return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
    case EXDEV:
      return err::kPathFileAccessError;
    case ENAMETOOLONG:
      return err::kBadFileName;
    case ENOSPC:
    case EDQUOT:
      return err::kDiskFull;
    default:
      return err::kDeviceIoError;
  }
}

// ---- Reading ----------------------------------------------------------------

InputFile::InputFile(FileLayer& layer, const fs::path& path) : files_(&layer.system), path_(path) {
  int error = 0;
  file_ = HostFile::open(path, HostFile::Access::read, error, *files_);
  if (error != 0) file_fault(error, path_, *files_);
  bool told = false;
  for (long holder = 0;;) {
    error = file_.try_lock_shared(holder);
    if (error == 0) return;
    if (error != err::kFileAlreadyOpen) file_fault(error, path_, *files_);
    if (!told) layer.tell(lock_waiting_line(path_.string(), holder, false));
    told = true;
    std::this_thread::sleep_for(kRetry);
  }
}

std::uint64_t InputFile::size() {
  std::uint64_t bytes = 0;
  if (const int error = file_.size(bytes); error != 0) file_fault(error, path_, *files_);
  return bytes;
}

FileIdentity InputFile::identity() const {
  FileIdentity id;
  if (const int error = file_.identity(id); error != 0) file_fault(error, path_, *files_);
  return id;
}

std::size_t InputFile::read(char* data, std::size_t size) {
  std::size_t count = 0;
  if (const int error = file_.read(data, size, count); error != 0)
    file_fault(error, path_, *files_);
  return count;
}

std::string InputFile::read_rest() {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size()));
  std::string piece(kReadPiece, '\0');
  while (const std::size_t n = read(piece.data(), piece.size())) bytes.append(piece, 0, n);
  return bytes;
}

void InputFile::close() {
  if (const int error = file_.close(); error != 0) file_fault(error, path_, *files_);
}

std::string read_file(FileLayer& layer, const fs::path& path) {
  InputFile file(layer, path);
  std::string bytes = file.read_rest();
  file.close();
  return bytes;
}

void require_file(FileLayer& layer, const fs::path& path) {
  int error = 0;
  HostFile file = HostFile::open(path, HostFile::Access::read, error, layer.system);
  if (error != 0) file_fault(error, path, layer.system);
}

// ---- Writing ----------------------------------------------------------------

OutputFile::OutputFile(FileLayer& layer, const fs::path& path)
    : files_(&layer.system), path_(path) {
  int error = 0;
  file_ = HostFile::open(path, HostFile::Access::write, error, *files_);
  if (error != 0) file_fault(error, path_, *files_);
}

void OutputFile::write(std::string_view bytes) {
  if (const int error = file_.write(bytes); error != 0) file_fault(error, path_, *files_);
}

void OutputFile::close() {
  if (const int error = file_.close_without_sync(); error != 0) file_fault(error, path_, *files_);
}

void append_file(FileLayer& layer, const fs::path& from, OutputFile& to,
                 std::string_view boundary) {
  InputFile in(layer, from);
  // Pieces of up to 1 MiB; a small file (most are) is read in one, into a
  // buffer of its own size.
  std::string piece(static_cast<std::size_t>(std::clamp<std::uint64_t>(in.size(), 1, 1 << 20)),
                    '\0');
  std::string carry;
  while (const std::size_t n = in.read(piece.data(), piece.size())) {
    carry.append(piece.data(), n);
    const auto cut = carry.rfind(boundary);
    if (cut == std::string::npos) continue;
    to.write(std::string_view(carry).substr(0, cut + 1));
    carry.erase(0, cut + 1);
  }
  in.close();
  if (!carry.empty()) to.write(carry);
  layer.system.remove(from);
}

void remove_tree(FileSystem& files, const fs::path& folder) {
  std::vector<std::string> names;
  if (files.list(folder, names) == 0)
    for (const std::string& name : names) {
      const fs::path path = folder / name;
      if (kind_of(files, path) == FileKind::directory)
        remove_tree(files, path);
      else
        files.remove(path);
    }
  files.remove_directory(folder);
}

void refuse_same_file(FileLayer& layer, const fs::path& output, const fs::path& input) {
  FileStatus out, in;
  if (input.empty() || layer.system.status(output, out) != 0 || layer.system.status(input, in) != 0)
    return;
  if (out.identity == in.identity)
    throw FileError("cannot write " + output.string() + ": it is " + input.string() +
                    ", which this run reads");
}

// ---- The staged output --------------------------------------------------------

StagedOutput::StagedOutput(FileLayer& layer, const fs::path& destination,
                           std::vector<std::string> set, std::span<const fs::path> inputs)
    : layer_(&layer),
      files_(layer.system),
      destination_(destination),
      folder_(destination.parent_path().empty() ? fs::path(".") : destination.parent_path()) {
  open(std::move(set), inputs);
}

void StagedOutput::open(std::vector<std::string> set, std::span<const fs::path> inputs) {
  const std::string name = destination_.filename().string();
  if (name.empty() || name == "." || name == "..")
    throw FileError("cannot write " + destination_.string() + ": it names no file");
  set_.push_back(name);
  for (std::string& other : set)
    if (std::find(set_.begin(), set_.end(), other) == set_.end()) set_.push_back(std::move(other));
  if (kind_of(files_, folder_) != FileKind::directory)
    file_fault(err::kPathNotFound, destination_, files_);
  if (kind_of(files_, destination_) == FileKind::directory)
    file_fault(err::kPathFileAccessError, destination_, files_);
  for (const fs::path& input : inputs) {
    FileStatus in;
    if (input.empty() || files_.status(input, in) != 0) continue;
    for (const std::string& member : set_) {
      FileStatus out;
      if (files_.status(folder_ / member, out) != 0 || out.identity != in.identity) continue;
      if (member == set_.front())
        throw FileError("cannot write " + destination_.string() + ": it is " + input.string() +
                        ", which this run reads");
      throw FileError("cannot write " + destination_.string() + ": its file " +
                      (folder_ / member).string() + " is " + input.string() +
                      ", which this run reads");
    }
  }
  take_lock();
  recover();
  if (const int error = files_.create_directory(hidden("staging")); error != 0) {
    // The destructor does not run for an object never made.
    files_.remove(lock_path_);
    lock_.close();
    file_fault(folder_error_number(error), destination_, files_);
  }
  staging_ = hidden("staging");
}

StagedOutput::~StagedOutput() {
  if (!staging_.empty()) remove_tree(files_, staging_);
  if (lock_.is_open()) {
    files_.remove(lock_path_);
    lock_.close();
  }
}

fs::path StagedOutput::hidden(std::string_view what) const {
  return folder_ / ("." + set_.front() + "." + std::string(what));
}

// The lock file is removed by the run that holds it, just before it lets
// go: a run that opened it meanwhile holds the lock on a file that has no
// name any more, sees that, and takes it again under the name.
void StagedOutput::take_lock() {
  lock_path_ = hidden("lock");
  bool told = false;
  for (;;) {
    int error = 0;
    lock_ = HostFile::open(lock_path_, HostFile::Access::update, error, files_);
    if (error != 0) file_fault(error, destination_, files_);
    long holder = 0;
    error = lock_.try_lock(holder);
    if (error == err::kFileAlreadyOpen) {
      lock_.close();
      if (!told) layer_->tell(lock_waiting_line(destination_.string(), holder, false));
      told = true;
      std::this_thread::sleep_for(kRetry);
      continue;
    }
    if (error != 0) file_fault(error, destination_, files_);
    FileIdentity held;
    FileStatus named;
    if (lock_.identity(held) == 0 && files_.status(lock_path_, named) == 0 &&
        named.identity == held)
      return;
    lock_.close();
  }
}

namespace {

// Every file of `from` renamed into `to`, over what is there.
void move_all(FileSystem& files, const fs::path& from, const fs::path& to) {
  std::vector<std::string> names;
  if (files.list(from, names) != 0) return;
  for (const std::string& name : names) files.rename(from / name, to / name);
}

}  // namespace

// What a run killed before its end left: a staging folder (gone), or a
// replacement on its way. Once the old set's files are all aside (the
// folder "replaced"), the new set is complete and is put in place; before
// that, the old files go back.
void StagedOutput::recover() {
  const fs::path incoming = hidden("incoming"), replacing = hidden("replacing"),
                 replaced = hidden("replaced");
  if (there(files_, replaced)) {
    move_all(files_, incoming, folder_);
    remove_tree(files_, replaced);
  } else if (there(files_, replacing)) {
    move_all(files_, replacing, folder_);
  }
  remove_tree(files_, replacing);
  remove_tree(files_, incoming);
  remove_tree(files_, hidden("staging"));
  // The random-named staging folders of earlier versions.
  std::vector<std::string> names;
  const std::string partial = "." + set_.front() + ".partial-";
  if (files_.list(folder_, names) == 0)
    for (const std::string& name : names)
      if (name.starts_with(partial)) remove_tree(files_, folder_ / name);
}

fs::path StagedOutput::staged(const std::string& name) {
  if (std::find(set_.begin(), set_.end(), name) == set_.end()) set_.push_back(name);
  return staging_ / name;
}

void StagedOutput::commit() {
  std::vector<std::string> made, old;
  for (const std::string& name : set_) {
    if (kind_of(files_, staging_ / name) == FileKind::regular) made.push_back(name);
    if (there(files_, folder_ / name)) old.push_back(name);
  }
  // On the disk before any takes an old one's place, written here or by a
  // library (the GIS formats).
  for (const std::string& name : made) {
    int error = 0;
    HostFile file = HostFile::open(staging_ / name, HostFile::Access::read, error, files_);
    if (error == 0) error = file.sync();
    if (error == 0) error = file.close();
    if (error != 0) file_fault(error, folder_ / name, files_);
  }
  const bool one_file = made.size() == 1 && (old.empty() || old == made);
  if (one_file) {
    if (const int error = files_.rename(staging_ / made[0], folder_ / made[0]); error != 0)
      throw FileError(file_fault_words(folder_error_number(error), folder_ / made[0], files_) +
                      "; nothing was replaced");
  } else {
    swap_in(made, old);
  }
  committed_ = true;
}

void StagedOutput::swap_in(const std::vector<std::string>& made,
                           const std::vector<std::string>& old) {
  const fs::path incoming = hidden("incoming"), replacing = hidden("replacing"),
                 replaced = hidden("replaced");
  auto refused = [&](int error, const fs::path& path) {
    throw FileError(file_fault_words(folder_error_number(error), path, files_) +
                    "; nothing was replaced");
  };
  if (const int error = files_.rename(staging_, incoming); error != 0) refused(error, destination_);
  staging_ = incoming;
  if (const int error = files_.create_directory(replacing); error != 0)
    refused(error, destination_);
  auto put_back = [&](const fs::path& aside, const std::vector<std::string>& names) {
    for (const std::string& name : names) files_.rename(aside / name, folder_ / name);
    remove_tree(files_, aside);
  };
  std::vector<std::string> aside;
  for (const std::string& name : old) {
    if (const int error = files_.rename(folder_ / name, replacing / name); error != 0) {
      put_back(replacing, aside);
      refused(error, folder_ / name);
    }
    aside.push_back(name);
  }
  if (const int error = files_.rename(replacing, replaced); error != 0) {
    put_back(replacing, aside);
    refused(error, destination_);
  }
  std::vector<std::string> placed;
  for (const std::string& name : made) {
    if (const int error = files_.rename(incoming / name, folder_ / name); error != 0) {
      for (const std::string& back : placed) files_.rename(folder_ / back, incoming / back);
      put_back(replaced, aside);
      refused(error, folder_ / name);
    }
    placed.push_back(name);
  }
  remove_tree(files_, replaced);
}

// ---- The bare words of an error number ------------------------------------------

std::string describe_file_error(int error_number) {
  switch (error_number) {
    case err::kFileNotFound:
      return "no such file";
    case err::kPathNotFound:
      return "no such directory";
    case err::kPathFileAccessError:
      return "permission denied, or it is a directory";
    case err::kBadFileName:
      return "a name the file system cannot take";
    case err::kDiskFull:
      return "the disk is full";
    case err::kInputPastEnd:
      return "it ends too early";
    default:
      return "input/output error";
  }
}

}  // namespace survey::companion
