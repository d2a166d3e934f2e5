// The 80 x 25 text screen of the suite: an array of cells, each a CP437
// character and a colour attribute (low nibble foreground, bits 4-6
// background, bit 7 blink or bright background), and a cursor. Rows and
// columns count from 1, as the tools speak of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace survey {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr std::uint8_t kDefaultAttribute = 0x07;  // light grey on black

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = kDefaultAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  Screen() { clear(); }

  // All cells blank in `attribute`, cursor at row 1, column 1.
  void clear(std::uint8_t attribute = kDefaultAttribute);

  const Cell& cell(int row, int column) const;
  void set_cell(int row, int column, Cell cell);
  // The characters of `cp437` from (row, column) on in `attribute`; the
  // text stays on the row.
  void put_text(int row, int column, std::string_view cp437,
                std::uint8_t attribute = kDefaultAttribute);

  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  // A row or column off the screen is taken as the nearest on it. (Here,
  // inline: the console places the cursor for every piece it prints.)
  void set_cursor(int row, int column) {
    cursor_row_ = std::clamp(row, 1, kScreenRows);
    cursor_column_ = std::clamp(column, 1, kScreenColumns);
  }
  bool cursor_visible() const { return cursor_visible_; }
  void set_cursor_visible(bool visible) { cursor_visible_ = visible; }

  // Moves every row up by one and blanks row 25 in the default colours.
  void scroll_up();

  // The characters of a row as CP437 text, trailing blanks removed.
  std::string row_text(int row) const;

  std::uint8_t border() const { return border_; }
  void set_border(std::uint8_t colour) { border_ = colour; }

 private:
  std::array<Cell, kScreenColumns * kScreenRows> cells_;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool cursor_visible_ = true;
  std::uint8_t border_ = 0;
};

}  // namespace survey
