// The real user side of a console: a terminal session (raw keys, the cell
// screen drawn with CP437 glyphs and the 16 colours, only changed cells
// redrawn, the tty restored on every way out) or stream mode when standard
// input or output is not a terminal.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console.h"
#include "platform/settings.h"
#include "platform/terminal_renderer.h"

namespace survey {

// Owns the Display and KeySource for this process: terminal mode for a tty,
// stream mode for a pipe or file, chosen separately for input and output.
// The destructor restores the terminal; signals restore it too.
// True when the keys come from a terminal.
bool standard_input_is_terminal();

class HostConsole {
 public:
  virtual ~HostConsole() = default;
  virtual Display& display() = 0;
  virtual KeySource& keys() = 0;
  // Before a child program takes over the terminal: the tty goes back to
  // its normal modes (the cell screen stays where it is).
  virtual void leave_for_child() = 0;
  // After the child ended: raw mode again and the whole screen redrawn on
  // the next present.
  virtual void return_from_child() = 0;
  // After a child that failed, when keys and screen are both the terminal:
  // leaves the terminal as the child left it, writes `line` on its bottom
  // row (below the child's last words) and returns true; the caller then
  // reads a key, and the next present redraws the whole screen. In stream
  // mode it writes nothing and returns false: nothing may wait there.
  virtual bool hold_child_screen(std::string_view line) = 0;
  // True when standard output is a terminal (cells drawn), false in stream
  // mode.
  virtual bool is_terminal() const = 0;
};

// Terminal mode for output when standard output is a terminal (and TERM is
// not "dumb"), for input when standard input is a terminal; the setting
// SURVEY_BLINK (`blink`, the default, or `bright`) says what the attribute's
// top bit shows. Only one may be open at a time in a process.
std::unique_ptr<HostConsole> open_host_console(const SettingLookup& settings);

}  // namespace survey
