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
#include <map>
#include <string>
#include <vector>

#include "common/job_files.h"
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

// The CTL records beside the job's FRD file `frd`, one for each station.
std::vector<ControlRecord> job_controls(FileLayer& layer, const std::filesystem::path& frd);
// The known points of an STN file by name (its blanks around removed).
std::map<std::string, StationCoordinates> known_points(FileLayer& layer,
                                                       const std::filesystem::path& stn);

// The reference objects (ROs) the stations of the job `frd` sight, each
// once, in the order they are first sighted, with their coordinates from
// the STN file `stn`; the name of an RO the STN file lacks goes to
// `unknown`.
std::vector<StationCoordinates> sighted_ros(FileLayer& layer, const std::filesystem::path& frd,
                                            const std::filesystem::path& stn,
                                            std::vector<std::string>& unknown);

}  // namespace survey::companion
