#include "common/tool_main.h"

#include <iostream>

#include "common/text.h"
#include "platform/process_start.h"
#include "platform/terminal.h"

namespace survey {

int tool_main(const ProgramUsage& usage, int argc, char** argv, int (*run)(Tool&)) {
  prepare_process_start();
  if (const auto status = answer_command_line(usage, argc, argv, std::cout, std::cerr))
    return *status;
  const SettingLookup settings = environment_settings();
  std::unique_ptr<HostConsole> host = open_host_console(settings);
  // A stream shows only what is printed: no cells to keep.
  Console console(host->display(), host->keys(),
                  host->is_terminal() ? Console::Cells::kept : Console::Cells::cursor_only);
  std::unique_ptr<Printer> printer = make_printer_from_settings(settings, upper_case(usage.name));
  const DosNames names(settings);
  RealClock clock;
  Tool tool{console, *printer, names, clock, standard_input_is_terminal()};
  // The error number of an error stop becomes a failing exit status, so a
  // script can tell a finished run from a stopped one.
  return run(tool) == 0 ? 0 : 1;
}

}  // namespace survey
