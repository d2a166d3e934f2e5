// The window toolkit on the cell screen: primitives, boxes, shadows, the
// window stack with its save buffer, titles, colours and the zoom open.
#include "menu/window_toolkit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/fake_clock.h"

namespace survey {
namespace {

// Records every screen shown and every pause, for the zoom open.
class RecordingDisplay : public Display {
 public:
  // Stores a copy, so later drawing on the console's screen does not alter the frames already
  // recorded.
  void present(const Screen& screen) override { shown.push_back(screen); }
  std::vector<Screen> shown;
};


class ToolkitTest : public ::testing::Test {
 protected:
  ToolkitTest()
      : keys_(make_scripted_keys("")), console_(display_, *keys_), toolkit_(console_, clock_) {
    // A recognisable background: every cell different from its neighbours.
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) {
        // The letter moves on by 1 per column and by 7 per row, and the attribute by 1 for either.
        // Row 1, column 1 holds 'I' with attribute 2. A restore that is off by one row or column
        // therefore shows up, and the attributes stay below 16, apart from the window colours used
        // below.
        screen().set_cell(r, c,
                          Cell{static_cast<std::uint8_t>('A' + (r * 7 + c) % 26),
                               static_cast<std::uint8_t>((r + c) % 16)});
      }
    }
  }
  Screen& screen() { return console_.screen(); }
  const Cell& at(int row, int column) { return screen().cell(row, column); }

  // Members are built in the order they are declared: console_ is given display_ and keys_, and
  // toolkit_ holds references to console_ and clock_, so those must come first.
  RecordingDisplay display_;
  std::unique_ptr<KeySource> keys_;
  Console console_;
  testing::FakeClock clock_;
  WindowToolkit toolkit_;
};

// Compares characters and attributes only; the cursor position plays no part.
bool same_screen(const Screen& a, const Screen& b) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (!(a.cell(r, c) == b.cell(r, c))) return false;
    }
  }
  return true;
}

TEST(ColourAttribute, ForegroundAndBackgroundMakeTheAttributeByte) {
  struct Case {
    int foreground, background, attribute;
  };
  // The two cases with a foreground above 15 check the extra 112: 20 on 1 is 20 + 16 + 112 = 148,
  // which is foreground 4 on background 1 plus the blink bit 128. 7 on 12 reaches that bit through
  // the background alone: 7 + 192 = 199.
  const Case cases[] = {{15, 1, 31},  {0, 7, 112}, {0, 2, 32},   {14, 2, 46},
                        {7, 12, 199}, {7, 0, 7},   {20, 1, 148}, {31, 7, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(colour_attribute(c.foreground, c.background), c.attribute)
        << c.foreground << " on " << c.background;
  }
}

TEST_F(ToolkitTest, QprintWritesCellsAndRunsOnToTheNextRow) {
  // Row 3, column 79 is index 2 x 80 + 78 = 238, so the third character gets index 240, the first
  // cell of row 4.
  QPRINT(screen(), 3, 79, "xyz", 0x1E);
  EXPECT_EQ(at(3, 79), (Cell{'x', 0x1E}));
  EXPECT_EQ(at(3, 80), (Cell{'y', 0x1E}));
  EXPECT_EQ(at(4, 1), (Cell{'z', 0x1E}));

  // Past the last cell of the screen nothing is written (and nothing breaks).
  const Cell before = at(1, 1);
  // 'p' takes index 1999, the last one; 'q' would be 2000 and is dropped. The check of row 1,
  // column 1 shows that the text does not wrap round to the top.
  QPRINT(screen(), 25, 80, "pq", 0x1E);
  EXPECT_EQ(at(25, 80), (Cell{'p', 0x1E}));
  EXPECT_EQ(at(1, 1), before);

  // Only the low byte of the attribute counts.
  QPRINT(screen(), 5, 5, "a", 0x11F);
  EXPECT_EQ(at(5, 5).attribute, 0x1F);
}

TEST_F(ToolkitTest, QprintcCentresBetweenTwoColumns) {
  struct Case {
    int first, last;
    std::string text;
    int start;
  };
  // Both halves round down. The second case has an odd length of 33: (25 + 65) / 2 - 33 / 2 = 45 -
  // 16 = 29. In the last one the four leading spaces count towards the length of 27, giving 40 -
  // 13 = 27.
  const Case cases[] = {
      {25, 64, "[ MENU CHOICE ]", 37},
      {25, 65, "1.   -- Change GST to raw file --", 29},
      {10, 70, "Brightfield Engineering & Survey", 24},
      {10, 70, "    Service Company Limited", 27},
  };
  for (const Case& c : cases) {
    Screen& s = screen();
    s.clear();
    QPRINTC(s, 9, c.first, c.last, c.text, 31);
    const int end = c.start + static_cast<int>(c.text.size()) - 1;
    EXPECT_EQ(s.cell(9, c.start), (Cell{static_cast<std::uint8_t>(c.text[0]), 31})) << c.text;
    EXPECT_EQ(s.cell(9, end).character, static_cast<std::uint8_t>(c.text.back())) << c.text;
    // The cells on either side must still be blank, which catches a text that is shifted or
    // written too long.
    EXPECT_EQ(s.cell(9, c.start - 1), Cell{}) << c.text;
    EXPECT_EQ(s.cell(9, end + 1), Cell{}) << c.text;
  }
}

TEST_F(ToolkitTest, QfillAndQattrCoverExactlyTheRectangle) {
  const Screen before = screen();
  QFILL(screen(), 2, 3, 2, 4, 0xB0, 0x4E);
  // Overlaps the filled area in row 3, columns 5 and 6. There the character must come from QFILL
  // and the attribute from QATTR, while the other recoloured cells keep their background letter.
  QATTR(screen(), 3, 5, 2, 3, 0x70);
  // The scan goes at least one cell beyond both rectangles on each side, so a fill that is too
  // large fails as well.
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 9; ++c) {
      const bool filled = r >= 2 && r <= 3 && c >= 3 && c <= 6;
      const bool recoloured = r >= 3 && r <= 4 && c >= 5 && c <= 7;
      const std::uint8_t character = filled ? 0xB0 : before.cell(r, c).character;
      const std::uint8_t attribute =
          recoloured ? 0x70 : (filled ? 0x4E : before.cell(r, c).attribute);
      EXPECT_EQ(at(r, c), (Cell{character, attribute})) << "row " << r << " column " << c;
    }
  }
}

TEST_F(ToolkitTest, QsaveAndQrestCopyRowByRowThroughTheBuffer) {
  SaveBuffer buffer(20);
  QSAVE(screen(), 4, 79, 2, 3, buffer, 5);  // each row runs on into the next
  const std::vector<Cell> expected = {at(4, 79), at(4, 80), at(5, 1),
                                      at(5, 79), at(5, 80), at(6, 1)};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(buffer[5 + i], expected[i]) << i;
  // Six cells saved from position 5 occupy 5 to 10, so the neighbours 4 and 11 must be untouched.
  EXPECT_EQ(buffer[4], Cell{});
  EXPECT_EQ(buffer[11], Cell{});

  const Screen before = screen();
  // Overwrites three whole rows so that the six restored cells stand out. The last two checks look
  // just outside them: column 78 of row 4 and column 2 of row 6 must keep the '#'.
  QFILL(screen(), 4, 1, 3, 80, '#', 0x40);
  QREST(screen(), 4, 79, 2, 3, buffer, 5);
  EXPECT_EQ(at(4, 79), before.cell(4, 79));
  EXPECT_EQ(at(6, 1), before.cell(6, 1));
  EXPECT_EQ(at(6, 2), (Cell{'#', 0x40}));
  EXPECT_EQ(at(4, 78), (Cell{'#', 0x40}));
}

// The box as the user sees it: each style's frame in the glyphs the PC
// font draws for the CP437 codes, a blank inside, all in the box's colours.
TEST_F(ToolkitTest, DrawBoxInEveryFrameStyle) {
  struct Case {
    int style;
    std::array<const char*, 4> rows;  // UTF-8 glyphs of the 4 rows of 6 cells
  };
  const Case cases[] = {
      {1, {"┌────┐", "│    │", "│    │", "└────┘"}},
      {2, {"╔════╗", "║    ║", "║    ║", "╚════╝"}},
      {3, {"╓────╖", "║    ║", "║    ║", "╙────╜"}},
      {4, {"╒════╕", "│    │", "│    │", "╘════╛"}},
      {5, {"◄════╗", "║    ║", "║    ║", "╚════╝"}},
      // No frame style: a blank box.
      {0, {"      ", "      ", "      ", "      "}},
      {6, {"      ", "      ", "      ", "      "}},
      {-1, {"      ", "      ", "      ", "      "}},
  };
  for (const Case& c : cases) {
    // Taken afresh for each style, since the boxes are drawn over one another at the same place.
    const Screen before = screen();
    draw_box(screen(), 5, 10, 4, 6, 0x1F, c.style);
    for (int r = 0; r < 4; ++r) {
      std::string glyphs;
      for (int col = 0; col < 6; ++col) {
        glyphs += static_cast<char>(at(5 + r, 10 + col).character);
        EXPECT_EQ(at(5 + r, 10 + col).attribute, 0x1F)
            << "style " << c.style << " row " << 5 + r << " column " << 10 + col;
      }
      // Converting the collected codes to UTF-8 lets the expected rows above be written as the
      // glyphs themselves.
      EXPECT_EQ(cp437_to_utf8(glyphs), c.rows[r]) << "style " << c.style << " row " << 5 + r;
    }
    // The box covers rows 5 to 8 and columns 10 to 15; these three cells touch it on the left, on
    // the right and below.
    EXPECT_EQ(at(5, 9), before.cell(5, 9)) << "style " << c.style;
    EXPECT_EQ(at(5, 16), before.cell(5, 16)) << "style " << c.style;
    EXPECT_EQ(at(9, 10), before.cell(9, 10)) << "style " << c.style;
  }
}

TEST_F(ToolkitTest, BoxOfHeightOrWidthTwoOrLessDrawsNothing) {
  // The first two sizes sit right on the limit in one direction while the other is large enough,
  // so each half of the test in draw_box is exercised by itself.
  const int sizes[][2] = {{2, 10}, {10, 2}, {1, 1}, {0, 5}, {-3, 5}};
  for (const auto& size : sizes) {
    const Screen before = screen();
    draw_box(screen(), 5, 5, size[0], size[1], 0x1F, 2);
    EXPECT_TRUE(same_screen(screen(), before)) << size[0] << " x " << size[1];
  }
}

TEST_F(ToolkitTest, RightShadowWindowSavesAndShadesItsRectangle) {
  const Screen before = screen();
  toolkit_.open_window(9, 25, 9, 40, 31, 2, shadow::kRight, 0);
  ASSERT_EQ(toolkit_.window_count(), 1);
  // One row and two columns more than the 9 x 40 window, from the same top-left corner, because
  // the shadow falls to the right and below.
  EXPECT_EQ(saved_rectangle(toolkit_.window_stack(1)), (SavedRectangle{9, 25, 10, 42}));

  for (int r = 8; r <= 19; ++r) {
    for (int c = 23; c <= 68; ++c) {
      const bool window = r >= 9 && r <= 17 && c >= 25 && c <= 64;
      const bool side_shadow = r >= 10 && r <= 17 && (c == 65 || c == 66);
      // Shifted two columns right of the window, so row 18, columns 25 and 26, and row 9, columns
      // 65 and 66, are saved but not shaded. They fall into the last branch and must show the
      // background.
      const bool bottom_shadow = r == 18 && c >= 27 && c <= 66;
      if (window) {
        EXPECT_EQ(at(r, c).attribute, 31) << "row " << r << " column " << c;
      } else if (side_shadow || bottom_shadow) {
        EXPECT_EQ(at(r, c), (Cell{' ', 0})) << "row " << r << " column " << c;
      } else {
        EXPECT_EQ(at(r, c), before.cell(r, c)) << "row " << r << " column " << c;
      }
    }
  }
  toolkit_.remove_window();
  EXPECT_EQ(toolkit_.window_count(), 0);
  EXPECT_TRUE(same_screen(screen(), before));
}

TEST_F(ToolkitTest, LeftShadowWindowShadesTwoColumnsToItsLeft) {
  const Screen before = screen();
  toolkit_.open_window(2, 10, 4, 60, 32, 2, shadow::kLeft, 0);
  EXPECT_EQ(saved_rectangle(toolkit_.window_stack(1)), (SavedRectangle{2, 8, 5, 62}));
  for (int r = 1; r <= 7; ++r) {
    for (int c = 6; c <= 71; ++c) {
      const bool window = r >= 2 && r <= 5 && c >= 10 && c <= 69;
      // The side strip starts one row below the top, and the bottom strip starts two columns left
      // of the window and is as wide as it: columns 8 to 67. Columns 68 and 69 of row 6 are saved
      // but stay unshaded.
      const bool shade = (r >= 3 && r <= 5 && (c == 8 || c == 9)) || (r == 6 && c >= 8 && c <= 67);
      if (window) continue;
      const Cell expected = shade ? Cell{' ', 0} : before.cell(r, c);
      EXPECT_EQ(at(r, c), expected) << "row " << r << " column " << c;
    }
  }
  toolkit_.remove_window();
  EXPECT_TRUE(same_screen(screen(), before));
}

TEST_F(ToolkitTest, NestedWindowsRestoreTheScreenExactly) {
  const Screen before = screen();
  toolkit_.open_window(3, 5, 10, 30, 0x1F, 1, 0, 0);
  const Screen with_first = screen();
  toolkit_.open_window(6, 20, 8, 40, 0x2E, 3, shadow::kRight, 0);

  const Screen with_both = screen();

  toolkit_.remove_window();
  EXPECT_TRUE(same_screen(screen(), with_first));
  // A window opened after a removal takes the removed one's place, and the
  // screens under both windows still come back.
  toolkit_.open_window(1, 1, 3, 3, 0x70, 2, 0, 0);
  // The 10 x 30 first window reserves 601 buffer cells, so the 3 x 3 window saves from 601 and
  // this one from 601 + 19 = 620, not from the 601 it had the first time.
  toolkit_.open_window(6, 20, 8, 40, 0x2E, 3, shadow::kRight, 0);
  toolkit_.remove_window();
  toolkit_.remove_window();
  EXPECT_TRUE(same_screen(screen(), with_first));
  // Makes sure the second window changed the screen at all; otherwise the comparisons with
  // with_first would prove nothing.
  EXPECT_FALSE(same_screen(with_both, with_first));
  toolkit_.remove_window();
  EXPECT_EQ(toolkit_.window_count(), 0);
  EXPECT_TRUE(same_screen(screen(), before));
}

TEST_F(ToolkitTest, MoreWindowsThanTheStackAndBufferHoldStillRestore) {
  const Screen before = screen();
  // Each window saves 7 x 32 = 224 cells and reserves 449, so the nineteenth starts at 18 x 449 =
  // 8082, beyond the initial 8001 cells. The stack grows at the thirtieth window, which also needs
  // entry 31. With a top row of 20 the bottom shadow falls on row 26, off the screen, so dropped
  // cells are covered too.
  for (int i = 0; i < 40; ++i) toolkit_.open_window(1 + i % 20, 1 + i, 6, 30, i, 2, 2, 0);
  EXPECT_EQ(toolkit_.window_count(), 40);
  for (int i = 0; i < 40; ++i) toolkit_.remove_window();
  EXPECT_TRUE(same_screen(screen(), before));
}

TEST_F(ToolkitTest, RemoveWithoutAWindowSaysSoAndChangesNothingElse) {
  // Replaces the lettered background, so that the rows below the message can be expected to read
  // as empty.
  screen().clear();
  const Screen before = screen();
  toolkit_.remove_window();
  EXPECT_EQ(toolkit_.window_count(), 0);
  EXPECT_EQ(screen().row_text(1), "NO WINDOW TO REMOVE");
  EXPECT_EQ(screen().cursor_row(), 2);
  EXPECT_EQ(screen().cursor_column(), 1);
  for (int r = 2; r <= kScreenRows; ++r) EXPECT_EQ(screen().row_text(r), "") << r;
  EXPECT_EQ(screen().cell(1, 1).attribute, before.cell(1, 1).attribute);
}

TEST_F(ToolkitTest, TitlesSitInTheFrameOfTheTopWindow) {
  struct Case {
    int position;
    int row;  // 0: nothing written
    int column;
  };
  // The window spans columns 25 to 64 and rows 9 to 17. Ten characters start at 25 + 2 = 27, at 89
  // / 2 - 5 = 39 when centred and at 25 + 40 - 10 - 2 = 53 on the right. Row 0 matches no row of
  // the scan, so positions 0 and 7 expect the frame unchanged.
  const Case cases[] = {{1, 9, 27},  {2, 9, 39},  {3, 9, 53}, {4, 17, 27},
                        {5, 17, 39}, {6, 17, 53}, {0, 0, 0},  {7, 0, 0}};
  for (const Case& c : cases) {
    toolkit_.open_window(9, 25, 9, 40, 31, 2, 2, 0);
    const Screen framed = screen();
    toolkit_.window_title(c.position, "TITLE-TEXT");
    for (int r = 9; r <= 17; ++r) {
      for (int col = 25; col <= 64; ++col) {
        const bool in_title = r == c.row && col >= c.column && col < c.column + 10;
        const Cell expected =
            in_title ? Cell{static_cast<std::uint8_t>("TITLE-TEXT"[col - c.column]), 31}
                     : framed.cell(r, col);
        EXPECT_EQ(at(r, col), expected)
            << "position " << c.position << " row " << r << " column " << col;
      }
    }
    // Keeps one window open per case; the next case then frames the same area over the original
    // background.
    toolkit_.remove_window();
  }
}

TEST_F(ToolkitTest, TitleWithoutAWindowWritesNothing) {
  const Screen before = screen();
  toolkit_.window_title(1, "LOST");
  EXPECT_TRUE(same_screen(screen(), before));
}

TEST_F(ToolkitTest, ZoomOpenGrowsOutOfTheCentreQuicklyToTheSameWindow) {
  Screen plain_screen = screen();
  {
    std::unique_ptr<KeySource> keys = make_scripted_keys("");
    Display display;
    Console plain(display, *keys);
    // Gives the second console the same background, so that the two final screens can be compared
    // cell by cell.
    plain.screen() = plain_screen;
    WindowToolkit toolkit(plain, clock_);
    toolkit.open_window(2, 10, 4, 60, 32, 2, shadow::kLeft, 0);
    plain_screen = plain.screen();
  }
  // Both toolkits share clock_. Zero here shows that a plain open does not pause, and that the
  // seven pauses counted later belong to the zoom alone.
  EXPECT_EQ(clock_.pauses, 0);

  toolkit_.open_window(2, 10, 4, 60, 32, 2, shadow::kLeft, 1);
  EXPECT_TRUE(same_screen(screen(), plain_screen));

  // Eight passes: the first (two rows high) draws nothing, the eighth the
  // whole window; each earlier one is shown, then paced.
  ASSERT_EQ(display_.shown.size(), 7u);
  EXPECT_EQ(clock_.pauses, 7);
  EXPECT_GT(clock_.total, std::chrono::milliseconds(50));
  EXPECT_LT(clock_.total, std::chrono::milliseconds(200));
  // The zoom starts empty at row 4, column 40 and moves each side by one row and four columns per
  // pass. After two passes the end row is 6 and the end column 48, both exclusive.
  const Screen& second = display_.shown[1];  // rows 2-5, columns 32-47
  EXPECT_EQ(second.cell(2, 32), (Cell{201, 32}));
  EXPECT_EQ(second.cell(5, 47), (Cell{188, 32}));
  // The background attributes are all below 16, so 32 just outside the frame could only come from
  // a box drawn too wide.
  EXPECT_NE(second.cell(2, 31).attribute, 32);
  EXPECT_NE(second.cell(2, 48).attribute, 32);
}

TEST(ZoomFramePause, AllPausesTogetherStayWellUnderAFifthOfASecond) {
  // Covers both regimes: up to 8 passes the 20 ms limit applies, and from 9 on the shared 150 ms
  // does, as 150 / 8 is 18.75 ms. A single pass has no gap and gets no pause.
  for (int passes = 1; passes <= 100; ++passes) {
    const auto pause = zoom_frame_pause(passes);
    EXPECT_LE(pause, std::chrono::milliseconds(20)) << passes;
    EXPECT_LT(pause * (passes - 1), std::chrono::milliseconds(200)) << passes;
  }
}

TEST_F(ToolkitTest, ZoomOfADegenerateWindowEnds) {
  // The first two sizes give zoom_frames an empty list, and 1 x 1 gives a single frame that
  // draw_box leaves undrawn. Each call must return and still push its record, hence the count of
  // 3.
  toolkit_.open_window(5, 5, 0, 10, 0x1F, 2, 0, 1);
  toolkit_.open_window(5, 5, 10, -4, 0x1F, 2, 0, 1);
  toolkit_.open_window(5, 5, 1, 1, 0x1F, 2, 0, 1);
  EXPECT_EQ(toolkit_.window_count(), 3);
}

}  // namespace
}  // namespace survey
