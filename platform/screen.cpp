/*
 * Stores the screen row by row in one array and turns 1-based positions into offsets through one
 * range-checked helper. Cell access and text writing go through it, so a bad position throws
 * before any cell changes. Clearing and scrolling work on the array directly.
 */
#include "platform/screen.h"

#include <algorithm>
#include <stdexcept>

namespace survey {

namespace {

// (1,1) gives 0, (2,1) gives 80 and (25,80) gives 1999, the last cell.
std::size_t index_of(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    throw std::out_of_range("screen cell " + std::to_string(row) + "," + std::to_string(column));
  }
  return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
}

}  // namespace

void Screen::clear(std::uint8_t attribute) {
  cells_.fill(Cell{' ', attribute});
  cursor_row_ = 1;
  cursor_column_ = 1;
}

const Cell& Screen::cell(int row, int column) const { return cells_[index_of(row, column)]; }

void Screen::set_cell(int row, int column, Cell cell) { cells_[index_of(row, column)] = cell; }

void Screen::put_text(int row, int column, std::string_view cp437, std::uint8_t attribute) {
  // Empty text returns before the position is checked, so it is accepted anywhere.
  if (cp437.empty()) return;
  const std::size_t first = index_of(row, column);
  // From column 78, 80 - 78 + 1 = 3 characters fit; a fourth throws before anything is written.
  if (cp437.size() > static_cast<std::size_t>(kScreenColumns - column + 1))
    throw std::out_of_range("screen text past column " + std::to_string(kScreenColumns));
  for (std::size_t i = 0; i < cp437.size(); ++i)
    cells_[first + i] = Cell{static_cast<std::uint8_t>(cp437[i]), attribute};
}

void Screen::scroll_up() {
  // The ranges overlap, which std::copy allows because the destination begins before the source.
  std::copy(cells_.begin() + kScreenColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kScreenColumns, cells_.end(), Cell{});
}

std::string Screen::row_text(int row) const {
  std::string text;
  text.reserve(kScreenColumns);
  for (int column = 1; column <= kScreenColumns; ++column) {
    text.push_back(static_cast<char>(cell(row, column).character));
  }
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace survey
