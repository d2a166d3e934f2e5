// survey plot INPUT OUT [options]: the plan of an NEH file, or of a job,
// drawn to OUT in the format its extension names (.pdf, .svg, .png,
// .html; -f FORMAT overrides).
//
//   INPUT            an NEH file; or a job's base name (JOB for JOB.FRD and
//                    JOB.CTL) when --neh names the NEH file
//   --neh NEH        the job's NEH file
//   --job JOB        the job, when INPUT is the NEH file
//   --first N        the NEH record of the job's first point (default 1)
//   --stn STN        known points: a ray ends at its RO when listed here
//   --codes DIR      where PCOD.TXT is (default: beside the NEH file)
//   --style FILE     symbols and colours by code (plot_style.h)
//   --labels LIST    number,height,description in any choice, or none
//   --paper A4|A3|A1 (default A4)
//   --scale 1:N      true scale, cut into sheets; default: fit one sheet
//   --date TEXT      the title block's date (default: today)
//   --dpi N          of a PNG (default 150)
//
// Returns the exit status: 0 done, 2 wrong usage, 3 a file could not be
// read or written; messages go to `err`, starting "survey plot: ".
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace survey {

extern const char* const kPlotUsage;

int run_plot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace survey
