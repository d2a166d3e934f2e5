// A record file rebuilt whole (see rebuilt_file.h).
#include "common/rebuilt_file.h"

#include "platform/tool_error.h"

namespace survey {

namespace fs = std::filesystem;

namespace {

fs::path beside(const fs::path& path) {
  return path.parent_path() / (path.filename().string() + ".new");
}

// The new file starts empty, whatever a killed run left there.
RandomFile fresh_file(FileSystem& files, const fs::path& path, int record_length) {
  files.remove(path);
  return RandomFile::open_path(path, record_length, files);
}

}  // namespace

RebuiltRecordFile::RebuiltRecordFile(const DosNames& names, std::string_view dos_name,
                                     int record_length)
    : files_(names.files()),
      path_(names.resolve(dos_name)),
      new_path_(beside(path_)),
      record_length_(record_length),
      new_(fresh_file(files_, new_path_, record_length)) {}

RebuiltRecordFile::~RebuiltRecordFile() {
  if (committed_) return;
  try {
    new_.close();
  } catch (const ToolError&) {
    // The file goes anyway; the error that ended the run is the one to tell.
  }
  files_.remove(new_path_);
}

void RebuiltRecordFile::commit() {
  FileStatus old_status;
  if (files_.status(path_, old_status) == 0 && old_status.kind != FileKind::none) {
    RandomFile old = RandomFile::open_path(path_, record_length_, files_);
    const std::uint64_t written = new_.record_count();
    for (std::uint64_t k = written + 1; k <= old.record_count(); ++k) {
      const double record = static_cast<double>(k);
      new_.write(record, old.read(record));
    }
    old.close();
  }
  new_.close();  // flushed to the disk
  if (files_.rename(new_path_, path_) != 0) error_stop(err::kPathFileAccessError);
  committed_ = true;
}

}  // namespace survey
