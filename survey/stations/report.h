// The report of `survey stations`: what was read, how each station was
// first placed, the traverses' misclosures, the adjusted stations with
// their standard deviations and error ellipses, every observation's
// residual and standardized residual, the test of each part, the flagged
// blunder and the stations that could not be determined. Text for a
// person, JSON with the same figures for a script.
#pragma once

#include <string>

#include "survey/stations/job.h"

namespace survey::companion {

std::string stations_report_text(const StationsJob& job);
std::string stations_report_json(const StationsJob& job);

// An angle in radians as degrees, minutes and seconds to 0.1 second,
// "350 49 14.1".
std::string dms_text(double radians);

}  // namespace survey::companion
