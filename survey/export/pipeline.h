// The one way an export runs: the linework reader (points, lines, the
// job's stations) -> one transformation stage, from --crs into the output's
// grid (output_crs: --to-crs, or WGS 84 for GeoJSON and KML) -> the writer,
// which writes the positions it is handed. A coordinate no survey holds
// (NaN, infinite, or beyond a million kilometres) is refused naming its
// record before it reaches any writer.
//
// Failure: FileError from the reader, the stage or the writer; UsageError
// for a grid PROJ does not know or will only guess at.
#pragma once

#include <string>
#include <vector>

#include "survey/export/formats.h"

namespace survey::companion {

struct ExportCounts {
  long long points = 0;
  long long lines = 0;        // drawn: of two points or more
  long long short_lines = 0;  // of a single point, not drawn
  // Without the job: the lines whose marks pair across a change of code
  // (open_line_warning).
  std::vector<std::string> warnings;
};

// Reads `source`, transforms once and feeds `writer`, then finishes it.
ExportCounts export_linework(FileLayer& layer, const LineworkSource& source,
                             const ExportSettings& settings, ExportWriter& writer);

// The largest coordinate a point of a survey may hold, in metres or degrees.
constexpr double kLargestCoordinate = 1e9;

}  // namespace survey::companion
