// QUENZIA, the reduction: reads a job's FRD and DAT files, reduces every
// observation of every station to northing, easting and height, appends the
// points to an NEH file from its first free record and lists them on the
// screen or the printer.
//
// Failure: a DAT file that is not there is asked for again; PCOD.TXT
// missing or short, and any other file error, end the run with the error
// stop. Points already written stay on disk; existing points are never
// rewritten.
#pragma once

#include "common/tool_frame.h"

namespace survey {

int run_quenzia(Tool& tool);

}  // namespace survey
