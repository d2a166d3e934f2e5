// The parts of `survey` that need GDAL, PROJ or cairo are plugins of its
// own: shared objects beside the programs (lib/<architecture>/survey-pipeline/
// next to bin/), each handing over its functions through one C entry. `survey`
// loads one when a subcommand first needs it, so `stn`, `check` and the
// CSV and DXF exports start without those libraries and the many they bring.
//
//   survey-grid.so  GridTransform, require_known_crs, crs_wkt,
//                   point_scale_factor (PROJ)
//   survey-gis.so   gis_writer: GeoPackage, GeoJSON, KML, shapefiles (GDAL)
//   survey-plot.so  draw_plan: PDF, SVG and PNG (cairo)
//
// A plugin holds its own copy of the companion code it uses; only these
// entries are visible from outside it. The tests link the same code
// directly (companion_direct).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "survey/export/formats.h"
#include "survey/grid/transform.h"
#include "survey/plot/cairo.h"

namespace survey::companion {

struct GridFunctions {
  GridTransform* (*make)(const std::string& from, const std::string& to, bool allow_ballpark);
  void (*destroy)(GridTransform* transform);
  GridPoint (*apply)(const GridTransform& transform, GridPoint p);
  std::string (*description)(const GridTransform& transform);
  std::string (*crs_wkt)(const std::string& crs);
  double (*point_scale_factor)(const std::string& crs, double easting, double northing);
};

struct GisFunctions {
  std::unique_ptr<ExportWriter> (*writer)(const ExportSettings& settings, StagedOutput& staging);
};

struct PlotFunctions {
  SheetLayout (*draw_plan)(const Plan& plan, const PlotOptions& options, PlotFormat format,
                           const std::filesystem::path& out);
};

}  // namespace survey::companion

extern "C" {
const survey::companion::GridFunctions* survey_grid_functions();
const survey::companion::GisFunctions* survey_gis_functions();
const survey::companion::PlotFunctions* survey_plot_functions();
}
