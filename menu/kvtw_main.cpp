// The menu shell's program: the host console, file names, command
// interpreter and clock of this process around the menu shell.
#include <iostream>

#include "common/program_usage.h"
#include "menu/kvtw.h"
#include "platform/process_start.h"

namespace {

constexpr survey::ProgramUsage kUsage{
    "kvtw",
    "The menu shell of the survey programs: a windowed menu that starts\n"
    "sulvane, pirloth, forlundi, quenzia and dorvanti, or a command shell, in\n"
    "the current folder. It runs only when C:\\CHKLIST.KVT holds KVTW-RUN in\n"
    "its first line (survey-menu writes it).\n"
    "Keys: the cursor keys or an item's digit, Enter starts it, Esc leaves.\n",
    "  COMSPEC, SHELL                    the command interpreter (else /bin/sh)\n"};

}  // namespace

int main(int argc, char** argv) {
  using namespace survey;
  prepare_process_start();
  if (const auto status = answer_command_line(kUsage, argc, argv, std::cout, std::cerr))
    return *status;
  const SettingLookup settings = environment_settings();
  std::unique_ptr<HostConsole> host = open_host_console(settings);
  Console console(host->display(), host->keys());
  const DosNames names(settings);
  HostProcessRunner runner(settings);
  RealClock clock;
  KvtwContext context{console, *host, names, runner, clock};
  return run_kvtw(context) == 0 ? 0 : 1;
}
