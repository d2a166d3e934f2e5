// The NEH coordinate file as a whole (its records: job_files.h): where the
// points already stored end, so that a reduction appends after them.
//
// Failure: find_data_end on records shorter than three doubles (24 bytes) is
// ToolError 50; a filled run too long for record numbers is ToolError 63
// from the file. It reads records and writes nothing.
#pragma once

#include "common/random_file.h"

namespace survey {

// r = the number of the first record whose first double is 0 (records past
// the end of the file read as zeros), for a file whose filled records run
// from record 1 on: an empty file gives 1, n filled records give n + 1.
void find_data_end(RandomFile& f, double& r);

}  // namespace survey
