/*
 * Pins down the cell screen's edges: what scrolling brings in, which blanks row text drops, and
 * how positions outside 25 x 80 are handled. Each test builds its own Screen, so no state passes
 * between them.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace survey {
namespace {

TEST(Screen, ScrollUpMovesRowsAndBlanksTheLastInDefaultColours) {
  Screen screen;
  screen.clear(0x1F);
  for (int row = 1; row <= kScreenRows; ++row) {
    // Row 1 gets A and row 25 gets Y, so after one scroll row n must show the letter of row n + 1.
    screen.set_cell(row, 1, Cell{static_cast<std::uint8_t>('A' + row - 1), 0x1F});
  }
  screen.scroll_up();
  EXPECT_EQ(screen.row_text(1), "B");
  EXPECT_EQ(screen.row_text(24), "Y");
  EXPECT_EQ(screen.row_text(25), "");
  EXPECT_EQ(screen.cell(25, 80), Cell{});
  EXPECT_EQ(screen.cell(24, 80), (Cell{' ', 0x1F}));
}

TEST(Screen, RowTextKeepsInnerBlanksAndDropsTrailingOnes) {
  Screen screen;
  screen.set_cell(3, 2, Cell{'a', 7});
  screen.set_cell(3, 5, Cell{0xDB, 0x70});
  EXPECT_EQ(screen.row_text(3), " a  \xDB");
  EXPECT_EQ(screen.row_text(4), "");
}

TEST(Screen, CellsOffTheScreenAreRejectedAndTheCursorStaysOnIt) {
  Screen screen;
  EXPECT_THROW(screen.cell(0, 1), std::out_of_range);
  EXPECT_THROW(screen.set_cell(26, 1, Cell{}), std::out_of_range);
  EXPECT_THROW(screen.cell(1, 81), std::out_of_range);
  // A text stays on its row.
  screen.put_text(2, 78, "abc");
  EXPECT_EQ(screen.row_text(2), std::string(77, ' ') + "abc");
  // The third letter would need column 81; the check of row 3 below shows that no letter was
  // written before the throw.
  EXPECT_THROW(screen.put_text(3, 79, "abc"), std::out_of_range);
  EXPECT_THROW(screen.put_text(26, 1, "a"), std::out_of_range);
  EXPECT_EQ(screen.row_text(3), "");
  // Unlike a cell access, a cursor move off the screen is clamped: row 30 becomes 25, column 0
  // becomes 1.
  screen.set_cursor(30, 0);
  EXPECT_EQ(screen.cursor_row(), kScreenRows);
  EXPECT_EQ(screen.cursor_column(), 1);
  screen.clear();
  EXPECT_EQ(screen.cursor_row(), 1);
}

}  // namespace
}  // namespace survey
