// The main() of every processing tool: the real console, printer, file
// names and clock of this process around the tool's run function.
#pragma once

#include "common/program_usage.h"
#include "common/tool_frame.h"

namespace survey {

// The command line is answered first (--help, --version, a wrong argument);
// with none the tool's dialogue runs. The upper-cased name of the program
// names the printer's fallback listing file. Returns the process exit
// status.
int tool_main(const ProgramUsage& usage, int argc, char** argv, int (*run)(Tool&));

}  // namespace survey
