// The menu shell's program: the host console, file names, command
// interpreter and clock of this process around the menu shell.
#include "menu/kvtw.h"
#include "platform/process_start.h"

int main() {
  using namespace survey;
  prepare_process_start();
  const SettingLookup settings = environment_settings();
  std::unique_ptr<HostConsole> host = open_host_console(settings);
  Console console(host->display(), host->keys());
  const DosNames names(settings);
  HostProcessRunner runner(settings);
  RealClock clock;
  KvtwContext context{console, *host, names, runner, clock};
  return run_kvtw(context) == 0 ? 0 : 1;
}
