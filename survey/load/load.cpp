// The companion's side of its plugins (plugins.h): each entry point that
// needs GDAL, PROJ or cairo loads its plugin on first use and calls it.
#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <string>
#include <system_error>

#include "survey/io/errors.h"
#include "survey/load/plugins.h"

namespace survey::companion {
namespace {

// The folder of the plugins: lib/<architecture>/survey-pipeline beside
// the program's bin/ folder, in the build tree as where the package
// installs them.
std::filesystem::path plugin_folder() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw FileError("cannot find the survey program's own folder: " + ec.message());
  return program.parent_path().parent_path() / SURVEY_PLUGIN_DIR;
}

// The functions that `entry` of the plugin `file` hands over, the plugin
// loaded once per run; `what` names the part for the message when it
// cannot be loaded.
const void* plugin(const char* file, const char* entry, const char* what) {
  static std::map<std::string, const void*> loaded;
  if (const auto found = loaded.find(file); found != loaded.end()) return found->second;
  const std::filesystem::path path = plugin_folder() / file;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    throw FileError(std::string("cannot load the ") + what + " of survey: " + ::dlerror());
  using Entry = const void* (*)();
  const auto functions = reinterpret_cast<Entry>(::dlsym(handle, entry));
  if (functions == nullptr)
    throw FileError(std::string("cannot load the ") + what + " of survey: " + path.string() +
                    " has no " + entry);
  return loaded[file] = functions();
}

const GridFunctions& grid() {
  return *static_cast<const GridFunctions*>(
      plugin("survey-grid.so", "survey_grid_functions", "coordinate transformations (PROJ)"));
}
const GisFunctions& gis() {
  return *static_cast<const GisFunctions*>(
      plugin("survey-gis.so", "survey_gis_functions", "GIS formats (GDAL)"));
}
const PlotFunctions& plot() {
  return *static_cast<const PlotFunctions*>(
      plugin("survey-plot.so", "survey_plot_functions", "plan drawing (cairo)"));
}

}  // namespace

// The transformation itself lives in the plugin; this one holds it.
struct GridTransform::Proj {
  GridTransform* in_plugin = nullptr;
};

GridTransform::GridTransform(const std::string& from, const std::string& to, bool allow_ballpark)
    : proj_(new Proj) {
  try {
    proj_->in_plugin = grid().make(from, to, allow_ballpark);
    description_ = grid().description(*proj_->in_plugin);
  } catch (...) {
    if (proj_->in_plugin != nullptr) grid().destroy(proj_->in_plugin);
    delete proj_;
    throw;
  }
}

GridTransform::~GridTransform() {
  grid().destroy(proj_->in_plugin);
  delete proj_;
}

GridPoint GridTransform::apply(GridPoint p) const { return grid().apply(*proj_->in_plugin, p); }

void require_known_crs(const std::string& crs) { grid().crs_wkt(crs); }

std::string crs_wkt(const std::string& crs) { return grid().crs_wkt(crs); }

CrsIdentity crs_identity(const std::string& crs) { return grid().crs_identity(crs); }

double point_scale_factor(const std::string& crs, double easting, double northing) {
  return grid().point_scale_factor(crs, easting, northing);
}

std::unique_ptr<ExportWriter> gis_writer(const ExportSettings& settings, StagedOutput& staging) {
  return gis().writer(settings, staging);
}

PlotResult draw_plan(const PlanFile& plan, const PlotOptions& options, PlotFormat format,
                     StagedOutput& staging, const std::filesystem::path& out) {
  return plot().draw_plan(plan, options, format, staging, out);
}

}  // namespace survey::companion
