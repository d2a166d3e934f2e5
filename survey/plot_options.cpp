#include "survey/plot_options.h"

#include "survey/host_files.h"

namespace survey {

void write_beside(const std::filesystem::path& out,
                  const std::function<void(const std::filesystem::path&)>& write) {
  cli::StagedOutput staging(out);
  write(staging.staged_destination());
  staging.commit();
}

}  // namespace survey
