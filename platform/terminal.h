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
std::unique_ptr<HostConsole> open_host_console();

// What the attribute's top bit shows on a terminal.
enum class TopBit { blink, bright_background };

// Draws the cell screen on a terminal of xterm, tmux or Linux console kind:
// absolute cursor moves, SGR colours (the 16 foregrounds as 30-37 and
// 90-97, the backgrounds as 40-47, or 100-107 when the top bit is a bright
// background, SGR 5 for blink), CP437 glyphs as UTF-8. It keeps the frame it
// last drew and sends only the cells that changed, then the cursor. A
// terminal smaller than the screen gets a centred message instead, and the
// whole screen again once it is large enough. Never the alternate screen:
// what was drawn stays in the terminal after the program ends.
class TerminalRenderer {
 public:
  explicit TerminalRenderer(TopBit top_bit = TopBit::blink) : top_bit_(top_bit) {}

  // The bytes that bring a terminal of `rows` x `columns` from the last
  // frame to `screen` (everything after `invalidate`, or the first time).
  std::string draw(const Screen& screen, int rows, int columns);
  // The next draw repaints the whole terminal (resized, resumed, after a
  // child program).
  void invalidate() { drawn_.reset(); }
  // The bytes that hand the terminal back: attributes reset, cursor shown,
  // on a fresh row below what the screen shows.
  std::string leave() const;
  // The row (1 to 26) where the cursor goes when the terminal is handed back.
  int leave_row() const;

 private:
  std::string sgr(std::uint8_t attribute) const;

  TopBit top_bit_;
  std::optional<Screen> last_;                    // the screen last asked for
  std::optional<Screen> drawn_;                   // what the terminal shows, if known
  int pen_ = -1;                                  // attribute the terminal draws in, -1 unknown
  std::optional<std::pair<int, int>> too_small_;  // size the message was drawn for
};

}  // namespace survey
