#include "survey/io/job.h"

#include <algorithm>
#include <set>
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

std::vector<ControlRecord> job_controls(FileLayer& layer, const fs::path& frd) {
  const std::string bytes = read_file(layer, find_job(layer.system, frd).ctl);
  std::vector<ControlRecord> controls;
  for (std::size_t at = 0; at + kCtlRecordLength <= bytes.size(); at += kCtlRecordLength)
    controls.push_back(decode<ControlRecord>(std::string_view(bytes).substr(at, kCtlRecordLength)));
  return controls;
}

std::map<std::string, StationCoordinates> known_points(FileLayer& layer, const fs::path& stn) {
  std::map<std::string, StationCoordinates> known;
  for (StationCoordinates& s : stn_records(read_file(layer, stn))) known[trim_blanks(s.name)] = s;
  return known;
}

std::vector<StationCoordinates> sighted_ros(FileLayer& layer, const fs::path& frd,
                                            const fs::path& stn,
                                            std::vector<std::string>& unknown) {
  const std::map<std::string, StationCoordinates> known = known_points(layer, stn);
  std::vector<StationCoordinates> ros;
  std::set<std::string> seen;
  for (const ControlRecord& ctl : job_controls(layer, frd))
    for (const auto field : {ControlRecord::ro1_name, ControlRecord::ro2_name}) {
      const std::string name = trim_blanks(ctl[field]);
      if (name.empty() || !seen.insert(name).second) continue;
      if (const auto it = known.find(name); it != known.end())
        ros.push_back(it->second);
      else
        unknown.push_back(name);
    }
  return ros;
}

}  // namespace survey::companion
