// The plan as one self-contained web page: the viewer's script and style
// (page.js, page.css, built into the program) and the plan's data
// in the page itself, so it opens from a file with no network. The points
// go in as base64 blocks of little-endian arrays (number, northing,
// easting, height, code, special) that the script reads straight into
// typed arrays, the coordinates as whole millimetres from an origin (32-bit)
// where they fit, else as doubles; the lines as their first and last point
// index and code; stations, code texts and styles as JSON.
//
// Failure: an output that cannot be written is a companion::FileError.
#pragma once

#include <filesystem>
#include <string>

#include "survey/io/files.h"
#include "survey/plot/options.h"
#include "survey/plot/plan.h"

namespace survey::companion {

std::string plan_page(const Plan& plan, const PlotOptions& options);
// Writes the output's staged file (`staging` commits it).
void write_plan_page(const Plan& plan, const PlotOptions& options, StagedOutput& staging);

// The viewer's script and style, as built in.
extern const char* const kPlanPageScript;
extern const char* const kPlanPageStyle;

}  // namespace survey::companion
