// Cells to escape sequences: what a terminal must be sent to show a cell
// screen. Pure: it keeps what it last drew and returns bytes, and the tty
// session (terminal.h) writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/screen.h"

namespace survey {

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

// The sequence that hands the terminal back with the cursor at the start of
// `row` (26: a new line below row 25). Async-signal-safe, for the signal
// handlers of the tty session: it writes into a caller's buffer of at least
// 32 bytes and returns the length.
std::size_t format_leave(char* out, int row);

}  // namespace survey
