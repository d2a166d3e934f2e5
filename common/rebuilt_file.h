// A record file rebuilt whole at the end of a run (the FRD file, one
// record per station of the job). The new records go into a file beside
// it ("<name>.new"); commit() copies the old file's whole records beyond
// the new ones after them unchanged, flushes the new file to the disk and
// renames it over the old one. Until then the old file is not touched, so
// a run that is killed or stopped leaves the last complete file, never a
// mixture; the new file of a run that ends by an error stop is removed, and
// one left by a killed run is emptied by the next.
//
// Errors: opening and writing as RandomFile's; a rename the host refuses
// is ToolError 75.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/random_file.h"
#include "platform/dos_names.h"

namespace survey {

class RebuiltRecordFile {
 public:
  RebuiltRecordFile(const DosNames& names, std::string_view dos_name, int record_length);
  ~RebuiltRecordFile();
  RebuiltRecordFile(const RebuiltRecordFile&) = delete;
  RebuiltRecordFile& operator=(const RebuiltRecordFile&) = delete;

  // The new file, records from 1.
  RandomFile& file() { return new_; }
  void commit();

 private:
  FileSystem& files_;
  std::filesystem::path path_;
  std::filesystem::path new_path_;
  int record_length_;
  RandomFile new_;
  bool committed_ = false;
};

}  // namespace survey
