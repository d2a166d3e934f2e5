// The pure half of the terminal: cells to escape sequences (see
// terminal_renderer.h). Nothing here touches a tty.
#include "platform/terminal_renderer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/cp437.h"

namespace survey {

namespace {

// PC colours count blue, green, red from bit 0; the terminal's count red,
// green, blue.
int ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void append_number(std::string& out, int value) { out += std::to_string(value); }

void move_to(std::string& out, int row, int column) {
  out += "\x1b[";
  append_number(out, row);
  out += ';';
  append_number(out, column);
  out += 'H';
}

const char kResetAndClear[] = "\x1b[0m\x1b[H\x1b[2J";

std::string too_small_message(int rows, int columns) {
  const std::string lines[] = {
      "This program needs a window of 80 x 25 characters.",
      "This one has " + std::to_string(columns) + " x " + std::to_string(rows) + ".",
      "Please make it larger.",
  };
  std::string out = std::string(kResetAndClear) + "\x1b[?25l";
  const int count = static_cast<int>(std::size(lines));
  const int top = std::max(1, (rows - count) / 2 + 1);
  for (int i = 0; i < count && top + i <= rows; ++i) {
    std::string line = lines[i].substr(0, static_cast<std::size_t>(std::max(columns, 1)));
    move_to(out, top + i, std::max(1, (columns - static_cast<int>(line.size())) / 2 + 1));
    out += line;
  }
  return out;
}

}  // namespace

std::string TerminalRenderer::sgr(std::uint8_t attribute) const {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool top = (attribute & 0x80) != 0;
  std::string out = "\x1b[0;";
  append_number(out, (foreground < 8 ? 30 : 90) + ansi_colour(foreground & 7));
  out += ';';
  const bool bright = top && top_bit_ == TopBit::bright_background;
  append_number(out, (bright ? 100 : 40) + ansi_colour(background));
  if (top && top_bit_ == TopBit::blink) out += ";5";
  out += 'm';
  return out;
}

std::string TerminalRenderer::draw(const Screen& screen, int rows, int columns) {
  last_ = screen;
  if (rows < kScreenRows || columns < kScreenColumns) {
    drawn_.reset();
    pen_ = -1;
    if (too_small_ == std::pair(rows, columns)) return {};
    too_small_ = std::pair(rows, columns);
    return too_small_message(rows, columns);
  }
  too_small_.reset();

  std::string out;
  if (!drawn_) {
    out = kResetAndClear;
    pen_ = -1;
  }
  // Where the terminal's cursor is after the last glyph, when that is sure:
  // after a glyph outside ASCII (whose width a terminal may see otherwise)
  // and at the right margin the next cell is placed explicitly.
  int at_row = 0;
  int at_column = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      if (drawn_ && drawn_->cell(row, column) == cell) continue;
      if (at_row != row || at_column != column) move_to(out, row, column);
      if (cell.attribute != pen_) {
        out += sgr(cell.attribute);
        pen_ = cell.attribute;
      }
      const std::string glyph =
          cp437_to_utf8(std::string_view(reinterpret_cast<const char*>(&cell.character), 1));
      out += glyph;
      const bool sure = glyph.size() == 1 && column < kScreenColumns;
      at_row = sure ? row : 0;
      at_column = sure ? column + 1 : 0;
    }
  }
  const bool moved = !drawn_ || drawn_->cursor_row() != screen.cursor_row() ||
                     drawn_->cursor_column() != screen.cursor_column();
  if (moved || !out.empty()) move_to(out, screen.cursor_row(), screen.cursor_column());
  if (!drawn_ || drawn_->cursor_visible() != screen.cursor_visible()) {
    out += screen.cursor_visible() ? "\x1b[?25h" : "\x1b[?25l";
  }
  drawn_ = screen;
  return out;
}

int TerminalRenderer::leave_row() const {
  if (!last_) return 1;
  int last_text = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (last_->cell(row, column) != Cell{}) {
        last_text = row;
        break;
      }
    }
  }
  // The cursor stays where the screen's next line would begin: on its own
  // row when that row is empty and nothing is printed below it.
  int row = std::max(last_text + 1, last_->cursor_row());
  if (row == last_->cursor_row() && last_->cursor_column() > 1) ++row;
  return std::min(row, kScreenRows + 1);
}

std::size_t format_leave(char* out, int row) {
  static const char kHead[] = "\x1b[0m\x1b[?25h\x1b[";
  std::size_t length = sizeof kHead - 1;
  std::memcpy(out, kHead, length);
  const int target = row > kScreenRows ? kScreenRows : row;
  if (target >= 10) out[length++] = static_cast<char>('0' + target / 10);
  out[length++] = static_cast<char>('0' + target % 10);
  std::memcpy(out + length, ";1H", 3);
  length += 3;
  if (row > kScreenRows) {
    out[length++] = '\r';
    out[length++] = '\n';
  }
  return length;
}

std::string TerminalRenderer::leave() const {
  if (too_small_ && last_) {
    // The window cannot show the screen: the last screen's text instead, so
    // that it stays readable after the program.
    std::string out = kResetAndClear;
    const int rows = leave_row() - 1;
    for (int row = 1; row <= rows; ++row) out += cp437_to_utf8(last_->row_text(row)) + "\r\n";
    return out + "\x1b[?25h";
  }
  char buffer[32];
  return std::string(buffer, format_leave(buffer, leave_row()));
}

}  // namespace survey
