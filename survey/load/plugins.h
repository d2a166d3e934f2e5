// The parts of `survey` that need GDAL, PROJ or cairo are plugins of its
// own: shared objects beside the programs (lib/<architecture>/survey-pipeline/
// next to bin/), each handing over its functions through one C entry. `survey`
// loads one when a subcommand first needs it, so `stn`, `check` and the
// CSV and DXF exports start without those libraries and the many they bring.
//
//   survey-grid.so  GridTransform, require_known_crs, crs_wkt, crs_identity,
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
  decltype(&companion::crs_wkt) crs_wkt;
  decltype(&companion::crs_identity) crs_identity;
  decltype(&companion::point_scale_factor) point_scale_factor;
};

struct GisFunctions {
  decltype(&companion::gis_writer) writer;
};

struct PlotFunctions {
  decltype(&companion::draw_plan) draw_plan;
};

}  // namespace survey::companion

extern "C" {
const survey::companion::GridFunctions* survey_grid_functions();
const survey::companion::GisFunctions* survey_gis_functions();
const survey::companion::PlotFunctions* survey_plot_functions();
}
