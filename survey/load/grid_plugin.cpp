// The entry of survey-grid.so: coordinate transformations through PROJ.
#include "survey/load/plugins.h"

namespace survey::companion {
namespace {

GridTransform* make(const std::string& from, const std::string& to, bool allow_ballpark) {
  return new GridTransform(from, to, allow_ballpark);
}
void destroy(GridTransform* transform) { delete transform; }
GridPoint apply(const GridTransform& transform, GridPoint p) { return transform.apply(p); }
std::string description(const GridTransform& transform) { return transform.description(); }

constexpr GridFunctions kFunctions{make,         destroy,           apply, description, crs_wkt,
                                   crs_identity, point_scale_factor};

}  // namespace
}  // namespace survey::companion

const survey::companion::GridFunctions* survey_grid_functions() {
  return &survey::companion::kFunctions;
}
