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
};

std::unique_ptr<HostConsole> open_host_console();

}  // namespace survey
