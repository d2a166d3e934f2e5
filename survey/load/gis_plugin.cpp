// The entry of survey-gis.so: the GIS formats through GDAL.
#include "survey/load/plugins.h"

namespace survey::companion {
namespace {
constexpr GisFunctions kFunctions{gis_writer};
}  // namespace
}  // namespace survey::companion

const survey::companion::GisFunctions* survey_gis_functions() {
  return &survey::companion::kFunctions;
}
