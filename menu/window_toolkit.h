// The text window toolkit of the menu shell.
//
// Six primitives read and write the cells of the 80 x 25 screen directly:
// QPRINT (a text), QPRINTC (a text centred between two columns), QFILL (fill
// a rectangle), QATTR (recolour a rectangle), QSAVE and QREST (copy a
// rectangle into the save buffer and back). Rows and columns count from 1.
// Cell (row, column) is cell 80 x (row - 1) + (column - 1) counted row by
// row, and nothing is clipped: a run past column 80 goes on at column 1 of
// the next row. A cell that falls outside the screen altogether is not
// written and saves as a blank. Only the low byte of a character or an
// attribute counts. The primitives never move the cursor.
//
// On top of them a strict last-in-first-out stack of framed windows:
// open_window saves what the window and its shadow will cover, draws the
// box (optionally growing out of its centre) and pushes a WindowRecord;
// remove_window puts the saved cells back and pops it, so removing the top
// window restores exactly what was there before it opened. Each open window
// reserves two save-buffer cells per saved cell plus one. The stack (30
// entries) and the buffer (8001 cells) grow when a caller goes beyond them,
// so positions never run past their storage.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen.h"

namespace survey {

using SaveBuffer = std::vector<Cell>;

void QPRINT(Screen& screen, int row, int column, std::string_view text, int attribute);
// Starts at column (first + last) / 2 - length / 2, both halves rounded down.
void QPRINTC(Screen& screen, int row, int first_column, int last_column, std::string_view text,
             int attribute);
void QFILL(Screen& screen, int row, int column, int rows, int columns, int character,
           int attribute);
void QATTR(Screen& screen, int row, int column, int rows, int columns, int attribute);
// Row by row, left to right, into consecutive cells from `position`.
void QSAVE(const Screen& screen, int row, int column, int rows, int columns, SaveBuffer& buffer,
           int position);
void QREST(Screen& screen, int row, int column, int rows, int columns, const SaveBuffer& buffer,
           int position);

// Foreground + 16 x background, plus 112 for a foreground above 15: the
// blinking forms of foreground 16-31, and a background of 8-15 sets the
// blink bit too.
constexpr int colour_attribute(int foreground, int background) {
  return foreground + 16 * background + (foreground > 15 ? 112 : 0);
}

// Frame styles 1 to 5; any other value draws a plain rectangle of spaces.
namespace frame {
constexpr int kSingle = 1;
constexpr int kDouble = 2;
constexpr int kDoubleVertical = 3;
constexpr int kDoubleHorizontal = 4;
constexpr int kDoubleMarked = 5;  // double, with a pointer in the top-left corner
}  // namespace frame

// Shadow modes; any other value means no shadow. Shadow cells are blanks
// in black.
namespace shadow {
constexpr int kLeft = 1;
constexpr int kRight = 2;
}  // namespace shadow

// A box `height` rows by `width` columns, frame lines included, in
// `attribute`; nothing at all when either is 2 or less.
void draw_box(Screen& screen, int row, int column, int height, int width, int attribute,
              int frame_style);

struct WindowRecord {
  int top_row = 0;
  int left_column = 0;
  int height = 0;  // both frame lines included
  int width = 0;
  int attribute = 0;
  int shadow = 0;
  int save_start = 0;  // index in the save buffer of the first saved cell
};

// The area a window saves: the window and its shadow.
struct SavedRectangle {
  int row;
  int column;
  int rows;
  int columns;
  friend bool operator==(const SavedRectangle&, const SavedRectangle&) = default;
};
SavedRectangle saved_rectangle(const WindowRecord& window);

// The pause after each growing frame of a zoom open of `passes` frames: at
// most 20 ms, and all of them together well under 200 ms.
std::chrono::microseconds zoom_frame_pause(int passes);

class WindowToolkit {
 public:
  static constexpr int kStackEntries = 30;
  static constexpr int kSaveBufferCells = 8001;

  // Draws on `console`'s screen; shows each growing frame of a zoom open
  // through it and paces them with `clock`.
  WindowToolkit(Console& console, Clock& clock);

  void open_window(int top_row, int left_column, int height, int width, int attribute,
                   int frame_style, int shadow, int zoom_open);
  // Without an open window, prints "NO WINDOW TO REMOVE" and a line break
  // as ordinary console output and changes nothing else.
  void remove_window();
  // Writes `text` into the frame of the top window: 1 top left, 2 top
  // centre, 3 top right, 4 bottom left, 5 bottom centre, 6 bottom right;
  // any other position, or no open window, writes nothing.
  void window_title(int position, std::string_view text);

  int window_count() const { return window_count_; }
  // Entry n of the window stack (1 is the first window opened).
  const WindowRecord& window_stack(int n) const { return window_stack_.at(n); }

 private:
  void zoom_open(const WindowRecord& window, int frame_style);

  Console& console_;
  Clock& clock_;
  std::vector<WindowRecord> window_stack_;  // entry 0 is never used
  int window_count_ = 0;
  SaveBuffer save_buffer_;
};

}  // namespace survey
