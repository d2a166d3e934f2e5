#include "survey/plot/options.h"

#include "survey/io/files.h"

namespace survey::companion {

void write_beside(const std::filesystem::path& out,
                  const std::function<void(const std::filesystem::path&)>& write) {
  companion::StagedOutput staging(out);
  write(staging.staged_destination());
  staging.commit();
}

}  // namespace survey::companion
