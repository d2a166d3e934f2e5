// A small program on the host console for the terminal tests: it shows what
// the console does with keys, colours, a child program and a crash, where
// the tools themselves have nothing to show it.
//   console_probe keys          prints "<code> <scan>" for each key until q
//   console_probe colours       all 256 attributes and all 256 glyphs, one key
//   console_probe child CMD     one key, CMD through /bin/sh in the terminal, one key
//   console_probe fault|abort   one key, then a memory fault or an abort
// The first row always says which mode runs; ToolError ends it with its number.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/terminal.h"
#include "platform/tool_error.h"

namespace {

using survey::Cell;
using survey::Console;

void show_keys(Console& console) {
  for (;;) {
    const survey::Key key = console.wait_key();
    console.print_line(std::to_string(key.code) + " " + std::to_string(key.scan));
    if (key.code == 'q') return;
  }
}

void show_colours(Console& console) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    console.screen().set_cell(2 + attribute / 16, 1 + attribute % 16,
                              Cell{static_cast<std::uint8_t>('A' + attribute % 16),
                                   static_cast<std::uint8_t>(attribute)});
  }
  for (int glyph = 0; glyph < 256; ++glyph) {
    console.screen().set_cell(18 + glyph / 32, 1 + glyph % 32,
                              Cell{static_cast<std::uint8_t>(glyph), survey::kDefaultAttribute});
  }
  console.locate(25, 40);
  console.wait_key();
}

void run_child(survey::HostConsole& host, Console& console, const char* command) {
  console.wait_key();
  console.present();
  host.leave_for_child();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  host.return_from_child();
  console.print_line("back");
  console.wait_key();
}

void fault(Console& console) {
  console.wait_key();
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "keys";
  std::unique_ptr<survey::HostConsole> host = survey::open_host_console(survey::environment_settings());
  Console console(host->display(), host->keys());
  try {
    console.clear();
    console.print_line("probe " + mode);
    if (mode == "keys") show_keys(console);
    if (mode == "colours") show_colours(console);
    if (mode == "child") run_child(*host, console, argc > 2 ? argv[2] : "true");
    if (mode == "fault") fault(console);
    if (mode == "abort") {
      console.wait_key();
      std::abort();
    }
  } catch (const survey::ToolError& error) {
    console.print_line("error " + std::to_string(error.number()));
    console.present();
    return error.number();
  }
  console.present();
  return 0;
}
