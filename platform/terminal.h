// The real user side of a console: a terminal session (raw keys, the cell
// screen drawn with CP437 glyphs and the 16 colours, only changed cells
// redrawn, the tty restored on every way out) or stream mode when standard
// input or output is not a terminal.
#pragma once

#include <memory>

#include "platform/console.h"

namespace survey {

// Owns the Display and KeySource for this process: terminal mode for a tty,
// stream mode for a pipe or file, chosen separately for input and output.
// The destructor restores the terminal; signals restore it too.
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
  // True when standard output is a terminal (cells drawn), false in stream
  // mode.
  virtual bool is_terminal() const = 0;
};

std::unique_ptr<HostConsole> open_host_console();

}  // namespace survey
