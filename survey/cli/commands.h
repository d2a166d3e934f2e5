// The subcommands of `survey`, one a file (stn_command.cpp, ...). A new
// subcommand is a Subcommand object in its own file, declared here and
// listed in kSubcommands (survey.cpp).
#pragma once

#include "survey/cli/arguments.h"

namespace survey::cli {

extern const Subcommand kStnCommand;
extern const Subcommand kCheckCommand;
extern const Subcommand kExportCommand;
extern const Subcommand kPlotCommand;
extern const Subcommand kImportCommand;
extern const Subcommand kStationsCommand;

}  // namespace survey::cli
