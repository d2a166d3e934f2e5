#include "survey/io/job.h"

#include <algorithm>
#include <vector>

#include "common/text.h"

namespace survey::companion {

namespace fs = std::filesystem;

fs::path find_in_folder(FileSystem& files, const fs::path& folder, const std::string& name) {
  const fs::path exact = folder / name;
  FileStatus status;
  if (files.status(exact, status) == 0) return exact;
  std::vector<std::string> names;
  if (files.list(folder.empty() ? fs::path(".") : folder, names) != 0) return exact;
  std::sort(names.begin(), names.end());
  const std::string wanted = ascii_upper_case(name);
  for (const std::string& candidate : names)
    if (ascii_upper_case(candidate) == wanted) return folder / candidate;
  return exact;
}

fs::path find_in_folder(const fs::path& folder, const std::string& name) {
  return find_in_folder(host_file_system(), folder, name);
}

JobFiles find_job(FileSystem& files, const fs::path& job) {
  JobFiles found;
  found.base = job;
  const std::string ext = ascii_upper_case(job.extension().string());
  if (ext == ".DAT" || ext == ".CTL" || ext == ".FRD") found.base.replace_extension();
  const fs::path folder = found.base.parent_path();
  const std::string stem = found.base.filename().string();
  found.dat = find_in_folder(files, folder, stem + ".DAT");
  found.ctl = find_in_folder(files, folder, stem + ".CTL");
  found.frd = find_in_folder(files, folder, stem + ".FRD");
  return found;
}

}  // namespace survey::companion
