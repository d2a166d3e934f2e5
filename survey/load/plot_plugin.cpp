// The entry of survey-plot.so: the plan on paper through cairo.
#include "survey/load/plugins.h"

namespace survey::companion {
namespace {
constexpr PlotFunctions kFunctions{draw_plan};
}  // namespace
}  // namespace survey::companion

const survey::companion::PlotFunctions* survey_plot_functions() {
  return &survey::companion::kFunctions;
}
