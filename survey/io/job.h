// A job's files for the companion: B.DAT (observations), B.CTL (stations)
// and B.FRD (the reduction's station results), found in B's folder without
// regard to case, as the DOS programs name them in upper case and a user
// types them in either. One lookup for every subcommand that reads a job
// (check, export, plot).
//
// The job is named by B, or by any of its three files (a trailing .DAT,
// .CTL or .FRD, in any case, is taken off). A file not found keeps the
// name B.EXT, upper case, so that opening it reports it.
#pragma once

#include <filesystem>
#include <string>

#include "survey/io/files.h"

namespace survey::companion {

struct JobFiles {
  std::filesystem::path base;  // B, as given (without an extension of the three)
  std::filesystem::path dat;
  std::filesystem::path ctl;
  std::filesystem::path frd;
};

JobFiles find_job(FileSystem& files, const std::filesystem::path& job);

// `name` in `folder`: the exact name, else the first in byte order whose
// name matches it without regard to case; `folder / name` when none does.
std::filesystem::path find_in_folder(FileSystem& files, const std::filesystem::path& folder,
                                     const std::string& name);
// The same on the host's file system (for callers not yet given one).
std::filesystem::path find_in_folder(const std::filesystem::path& folder, const std::string& name);

}  // namespace survey::companion
