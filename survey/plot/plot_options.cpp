#include "survey/plot/plot_options.h"

#include <chrono>
#include <fstream>

#include "survey/plot/plan.h"

namespace survey {

namespace fs = std::filesystem;

void write_beside(const fs::path& out, const std::function<void(const fs::path&)>& write) {
  fs::path temporary = out;
  temporary += ".part" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  // Made first, so that an output directory that is missing or closed is
  // told before any drawing is done.
  if (!std::ofstream(temporary, std::ios::binary | std::ios::trunc))
    throw PlotError(3, "cannot write " + out.string());
  try {
    write(temporary);
    std::error_code ec;
    fs::rename(temporary, out, ec);
    if (ec) throw PlotError(3, "cannot write " + out.string() + ": " + ec.message());
  } catch (...) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
}

}  // namespace survey
