// The text console of the processing tools: the 80 x 25 screen printed on
// line by line like a teletype, plus the keyboard. Every printed character
// lands in a cell of the Screen; a Display shows the screen to the user
// (a real terminal, or a byte stream in stream mode) and is told each
// printed piece in order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace survey {

// What a line written in place holds: any CP437 text, or printable ASCII
// only, as its writer knows (the digits, signs and blanks of number fields),
// which is its own UTF-8 and needs no look at its bytes.
enum class LineText { cp437, printable_ascii };

// What a Console tells the user's side. Each call comes in the order the
// tool printed; `present` comes before every key wait and at the end of a
// run, so a terminal shows the finished screen and a stream is flushed.
class Display {
 public:
  virtual ~Display() = default;
  virtual void printed(std::string_view cp437) { (void)cp437; }
  // A row ended: an explicit line break or the wrap after column 80.
  virtual void line_break() {}
  // The screen after a row ended, for a display that shows a long listing
  // as it grows rather than only at the next key wait.
  virtual void row_ended(const Screen& screen) { (void)screen; }
  // A line printed whole on the rest of its row and the row ended: the three
  // calls above in one (a listing prints one of these for every record).
  virtual void printed_line(std::string_view cp437, const Screen& screen) {
    printed(cp437);
    line_break();
    row_ended(screen);
  }
  // Where a line of at most `bytes` is written in place, in what the
  // display collects, for printed_line_in_place; null for a display that
  // takes lines only as printed_line.
  virtual char* line_room(std::size_t bytes) {
    (void)bytes;
    return nullptr;
  }
  // printed_line of the line written at line_room's room, up to `end`.
  virtual void printed_line_in_place(const char* end, LineText text, const Screen& screen) {
    (void)end;
    (void)text;
    (void)screen;
  }
  // The last printed character was erased (Backspace in the line editor).
  virtual void erased_back() {}
  virtual void bell() {}
  virtual void present(const Screen& screen) { (void)screen; }
};

// Stream mode: printed text as UTF-8, "\n" at each row end, BEL for the
// bell, BS blank BS for an erased character; clearing and cursor placing
// write nothing. `write` receives the bytes; the real one writes them to
// standard output at each `present`.
std::unique_ptr<Display> make_stream_display(void (*write)(void* context, std::string_view bytes),
                                             void* context);

class Console {
 public:
  // What the console keeps of the screen: every cell, or (for a display
  // that only streams what is printed, with nobody reading the cells) the
  // cursor alone.
  enum class Cells { kept, cursor_only };
  Console(Display& display, KeySource& keys, Cells cells = Cells::kept)
      : display_(display), keys_(keys), cells_kept_(cells == Cells::kept) {}

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // Clears the screen in the default colours, cursor home.
  void clear();
  // Prints one item at the cursor in the default colours. An item that would
  // not fit on the rest of the current row (and the cursor is not at column
  // 1) starts on a new row; characters past column 80 wrap; the screen
  // scrolls up when the cursor passes row 25.
  void print(std::string_view cp437);
  // The line break: cursor to column 1 of the next row (scrolling at the end).
  void new_line();
  void print_line(std::string_view cp437);
  // print_line of a line that `write` writes at the char* it is given,
  // which has room for `bytes`, returning the line's end. The line is
  // written straight into what the display collects where it can (a
  // listing line of printable ASCII is then neither copied nor converted),
  // else into the console's own room.
  template <class Write>
  void print_line_written(std::size_t bytes, Write write, LineText text = LineText::cp437) {
    if (char* out = display_.line_room(bytes)) {
      print_line_in_place(out, write(out), text);
    } else {
      written_.resize(bytes);
      const char* end = write(written_.data());
      print_line(
          std::string_view(written_.data(), static_cast<std::size_t>(end - written_.data())));
    }
  }
  // Steps the cursor back one column and blanks that cell (line editor); at
  // column 1 it steps back to column 80 of the row above.
  void erase_back();
  // Places the cursor; a row or column off the screen is ToolError 5.
  void locate(int row, int column);
  void bell();

  // Shows the screen (Display::present), then returns at once with a waiting
  // key or nothing.
  std::optional<Key> key_waiting();
  // Shows the screen, then waits for a key (ToolError 62 at end of input).
  Key wait_key();
  // Shows the screen without reading a key (end of run, long work).
  void present();

 private:
  // Cursor to column 1 of the next row, scrolling at the bottom; tells the
  // display the row ended.
  void next_row();
  // Whether a line of `size` bytes goes whole on the rest of the cursor's row.
  bool fits_row(std::size_t size) const {
    return !wrap_pending_ && size != 0 &&
           size <= static_cast<std::size_t>(kScreenColumns - screen_.cursor_column() + 1);
  }
  // The line written at the display's line_room, from `begin` to `end`.
  void print_line_in_place(char* begin, const char* end, LineText text);
  // The cursor to column 1 of the next row, the screen scrolled at the bottom.
  void advance_row() {
    if (screen_.cursor_row() == kScreenRows) {
      if (cells_kept_) screen_.scroll_up();
      screen_.set_cursor(kScreenRows, 1);
    } else {
      screen_.set_cursor(screen_.cursor_row() + 1, 1);
    }
    wrap_pending_ = false;
  }

  Screen screen_;
  Display& display_;
  KeySource& keys_;
  // The last character went into column 80: the cursor stays there until the
  // next character wraps it (a line break then ends the row only once).
  bool wrap_pending_ = false;
  bool cells_kept_ = true;
  std::string written_;  // room for print_line_written where the display has none
};

}  // namespace survey
