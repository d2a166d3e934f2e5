#include "survey/io/files.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/file_system.h"
#include "platform/tool_error.h"
#include "survey/io/errors.h"

namespace survey::companion {

namespace fs = std::filesystem;

namespace {

std::string lowered_first(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string words_of(const std::error_code& ec) { return lowered_first(ec.message()); }

}  // namespace

std::string describe_errno() { return words_of(std::error_code(errno, std::generic_category())); }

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

void refuse_same_file(const fs::path& output, const fs::path& input) {
  std::error_code ec;
  if (!input.empty() && fs::equivalent(output, input, ec))
    throw FileError("cannot write " + output.string() + ": it is " + input.string() +
                    ", which this run reads");
}

void require_file(const fs::path& path) {
  const std::string name = path.string();
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) throw FileError("cannot read " + name + ": " + words_of(ec));
  if (fs::is_directory(status)) throw FileError("cannot read " + name + ": it is a directory");
}

std::string read_host_file(const fs::path& path) {
  const std::string name = path.string();
  require_file(path);
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("cannot read " + name + ": " + describe_errno());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw FileError("cannot read " + name + ": input/output error");
  return std::move(bytes).str();
}

OutputFile::OutputFile(const fs::path& path) : path_(path) {
  int error = 0;
  file_ = HostFile::open(path, HostFile::Access::write, error);
  if (error != 0) throw FileError("cannot write " + path.string() + ": " + describe_file_error(error));
}

void OutputFile::write(std::string_view bytes) {
  if (const int error = file_.write(bytes); error != 0)
    throw FileError("cannot write " + path_.string() + ": " + describe_file_error(error));
}

void OutputFile::close() {
  if (const int error = file_.close(); error != 0)
    throw FileError("cannot write " + path_.string() + ": " + describe_file_error(error));
}

StagedOutput::StagedOutput(const fs::path& destination)
    : folder_(destination.parent_path().empty() ? fs::path(".") : destination.parent_path()),
      destination_name_(destination.filename().string()) {
  std::error_code ec;
  if (destination_name_.empty() || destination_name_ == "." || destination_name_ == "..")
    throw FileError("cannot write " + destination.string() + ": it names no file");
  if (!fs::is_directory(folder_, ec))
    throw FileError("cannot write " + destination.string() + ": no such directory " +
                    folder_.string());
  if (fs::is_directory(destination, ec))
    throw FileError("cannot write " + destination.string() + ": it is a directory");
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::ostringstream name;
    name << "." << destination_name_ << ".partial-" << std::hex << random();
    staging_ = folder_ / name.str();
    if (fs::create_directory(staging_, ec)) return;
    if (ec) break;
  }
  throw FileError("cannot write in " + folder_.string() + ": " +
                  (ec ? words_of(ec) : std::string("no free staging name")));
}

StagedOutput::~StagedOutput() {
  std::error_code ec;
  fs::remove_all(staging_, ec);
}

fs::path StagedOutput::staged(const std::string& final_name) {
  names_.push_back(final_name);
  return staging_ / final_name;
}

namespace {

// A file another library wrote (GDAL, for the GIS formats) on the disk
// before it is renamed into place.
void sync_file(const fs::path& path) {
  std::unique_ptr<OpenFile> file;
  int error = host_file_system().open(path, OpenMode::read, file);
  if (error == 0) error = file->sync();
  if (file) file->close();
  if (error != 0)
    throw FileError("cannot write " + path.string() + ": " +
                    words_of(std::error_code(error, std::generic_category())));
}

}  // namespace

void StagedOutput::commit() {
  for (const std::string& name : names_) {
    std::error_code ec;
    const fs::path from = staging_ / name;
    if (!fs::exists(from, ec)) continue;
    sync_file(from);
    fs::rename(from, folder_ / name, ec);
    if (ec) throw FileError("cannot write " + (folder_ / name).string() + ": " + words_of(ec));
  }
}

}  // namespace survey::companion
