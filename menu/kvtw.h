// KVTW, the menu shell of the suite: a full-screen windowed menu from which
// the user starts the two field file converters, the raw data reader, the
// reduction, the coordinate export or an interactive command interpreter,
// one at a time; the menu comes back, redrawn, when the started program
// ends (after one of the five tools, in a terminal, only when the user has
// pressed a key under the tool's last screen). It runs only when the marker
// file C:\CHKLIST.KVT, which whatever starts the menu shell leaves for it,
// holds the marker text on its first line; any other first line ends it at
// once with one line saying so. A missing or empty marker file, or no
// command interpreter that can be started, ends it with an error report.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "menu/window_toolkit.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/tool_error.h"

namespace survey {

// The handshake: the first line of the marker file must be exactly this
// (case and blanks count). It tells the menu shell that it was started the
// office's way; it is not a secret.
constexpr std::string_view kMarkerText = "KVTW-RUN";
constexpr std::string_view kMarkerFile = "C:\\CHKLIST.KVT";

struct MenuSettings {
  int top_row = 9;
  int left_column = 25;
  int width = 40;
  int items = 7;  // the window is items + 2 rows high
  int normal_attribute = colour_attribute(15, 1);
  int bar_attribute = colour_attribute(0, 7);
  int frame_style = frame::kDouble;
  int shadow = shadow::kRight;
  int zoom_open = 0;
  std::string_view title = "[ MENU CHOICE ]";
  int default_choice = 1;
};

// Each exactly 33 characters; the trailing blanks belong to the texts.
constexpr std::array<std::string_view, 7> menu_items = {
    "1.   -- Change GST to raw file --", "2.   -- Change MOS to raw file --",
    "3.   -- Read Raw to Dat file --  ", "4.   -- Reduce to NEH file --    ",
    "5.   -- NEH to XYZ code file --  ", "6.   -- DOS SHELL --             ",
    "7.   -- Exit to Main --          ",
};

// What run() returns when the marker file's first line is not the marker
// text (the program then ends with a failing exit status).
constexpr int kWrongMarker = 1;

// Shown on the bottom row under the last screen of a tool (its results, an
// error stop, or the word that the interpreter could not start it), so that
// the user reads it before the menu is drawn over it.
constexpr std::string_view kReturnNote = "Press a key to return to the menu";

// The command each item starts; the empty command is the interactive
// command interpreter.
constexpr std::array<std::string_view, 6> launch_commands = {
    "sulvane.EXE", "pirloth.EXE", "Forlundi.EXE", "Quenzia.EXE", "Dorvanti.EXE", "",
};

// What the menu shell talks to. Tests build one from fakes.
struct KvtwContext {
  Console& console;
  HostConsole& host;  // hands the terminal to a child and takes it back
  const DosNames& names;
  ProcessRunner& runner;
  Clock& clock;
};

class MenuShell {
 public:
  explicit MenuShell(KvtwContext& context);

  // The whole program: start-up, handshake, the display loop and the exit.
  // Returns 0 after a normal end, kWrongMarker after a failed handshake,
  // else the error number of the report.
  int run();

  // True when the marker file's first line is the marker text. A missing
  // marker file is ToolError 53, an empty one 62.
  bool handshake();
  // Opens the banner window (it stays open) and writes its two lines.
  void show_banner();
  // Shows the menu window, lets the user move the bar and leaves
  // menu_choice() on the chosen item (1 to 7) after Enter, or 0 after Esc.
  // The menu window is removed again before it returns.
  void menu_select();
  // Hands the terminal to the command interpreter running `command` and
  // takes it back when it ends. Returns the child's wait status (0: it
  // exited with status 0).
  int start_program(std::string_view command);

  int menu_choice() const { return menu_choice_; }
  void set_menu_choice(int choice) { menu_choice_ = choice; }
  const WindowToolkit& toolkit() const { return toolkit_; }

 private:
  void display_loop();
  void exit_to_main();
  void hold_tool_screen();
  void report(const ToolError& error);

  KvtwContext& context_;
  Console& console_;
  WindowToolkit toolkit_;
  int menu_choice_ = 0;
  // What the menu shell is doing, for the error report.
  std::string activity_;
};

int run_kvtw(KvtwContext& context);

}  // namespace survey
