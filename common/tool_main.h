// The main() of every processing tool: the real console, printer, file
// names and clock of this process around the tool's run function.
#pragma once

#include <string_view>

#include "common/tool_frame.h"

namespace survey {

// `program` is the tool's upper-case name (for the printer's fallback
// listing file). Returns the process exit status.
int tool_main(std::string_view program, int (*run)(Tool&));

}  // namespace survey
