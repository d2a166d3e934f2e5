// PIRLOTH, the MOS converter: a MOS file already holds one raw record per
// line; the raw file it becomes has a blank appended to every line, so
// that the last item of a line ends in a blank like every other item (the
// raw reader takes a value up to the next blank).
#pragma once

#include "common/tool_frame.h"

namespace survey {

// The whole run: frame, the two file names, the copy.
void convert_mos_file(Tool& tool);

// The program: convert_mos_file under the error stop.
int run_pirloth(Tool& tool);

}  // namespace survey
