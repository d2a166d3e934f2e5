// The terminal renderer drawn into a virtual terminal (libvterm), no tty:
// every cell's glyph and colours must come out as the screen holds them.
#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/cp437.h"
#include "tests/support/pty_session.h"

namespace survey {
namespace {

using testing::VirtualTerminal;

// The PC's colour numbers (blue, green, red from bit 0) as the palette
// indexes of an xterm-like terminal (red, green, blue from bit 0).
constexpr int kPaletteOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

std::string glyph_of(std::uint8_t character) {
  return cp437_to_utf8(std::string(1, static_cast<char>(character)));
}

// A screen on which a wrong colour or glyph mapping cannot hide: the top left block has one cell
// per attribute, the lower block one cell per CP437 character, and row 17 between them stays blank
// for the cursor.
Screen every_attribute_and_glyph() {
  Screen screen;
  for (int attribute = 0; attribute < 256; ++attribute) {
    // Attribute 0x1E (30) lands on row 2, column 15 as the letter E, since 30 / 16 is 1, 30 % 16
    // is 14 and 30 % 26 is 4.
    screen.set_cell(1 + attribute / 16, 1 + attribute % 16,
                    Cell{static_cast<std::uint8_t>('A' + attribute % 26),
                         static_cast<std::uint8_t>(attribute)});
  }
  for (int glyph = 0; glyph < 256; ++glyph) {
    // 32 characters to a row fill rows 18 to 25, columns 20 to 51, so the last one, 255, still
    // fits on the bottom row.
    screen.set_cell(18 + glyph / 32, 20 + glyph % 32,
                    Cell{static_cast<std::uint8_t>(glyph), static_cast<std::uint8_t>(glyph)});
  }
  screen.set_cursor(17, 5);
  return screen;
}

// Compares every cell and the cursor; returns the first difference.
::testing::AssertionResult shows(const VirtualTerminal& vt, const Screen& screen, TopBit top_bit) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& want = screen.cell(row, column);
      const testing::TerminalCell got = vt.cell(row, column);
      const bool top = (want.attribute & 0x80) != 0;
      const int foreground = kPaletteOfPc[want.attribute & 0x0F];
      // The top bit moves the background to the bright half of the palette in one mode only: 0x9F
      // gives entry 1 + 8, palette index 12, with a bright background, but entry 1, palette index
      // 4, with blink.
      const int background = kPaletteOfPc[((want.attribute >> 4) & 0x07) +
                                          (top && top_bit == TopBit::bright_background ? 8 : 0)];
      const bool blink = top && top_bit == TopBit::blink;
      // Bold and reverse must stay off: bright foregrounds are sent as colours 90 to 97, not as a
      // bold attribute.
      if (got.text != glyph_of(want.character) || got.foreground != foreground ||
          got.background != background || got.blink != blink || got.bold || got.reverse) {
        return ::testing::AssertionFailure()
               << "cell " << row << "," << column << ": character " << int(want.character)
               << " attribute " << int(want.attribute) << " shows \"" << got.text << "\" fg "
               << got.foreground << " bg " << got.background << " blink " << got.blink;
      }
    }
  }
  const auto [row, column] = vt.cursor();
  if (row != screen.cursor_row() || column != screen.cursor_column()) {
    return ::testing::AssertionFailure() << "cursor at " << row << "," << column;
  }
  if (vt.cursor_visible() != screen.cursor_visible()) {
    return ::testing::AssertionFailure() << "cursor visible " << vt.cursor_visible();
  }
  return ::testing::AssertionSuccess();
}

TEST(TerminalRenderer, EveryAttributeAndGlyphInBothTopBitModes) {
  for (TopBit top_bit : {TopBit::blink, TopBit::bright_background}) {
    TerminalRenderer renderer(top_bit);
    VirtualTerminal vt;
    // The comparison covers blank cells too, so this text fails the test unless the first frame
    // clears the terminal.
    vt.feed("shell text left on the terminal\r\n");
    const Screen screen = every_attribute_and_glyph();
    vt.feed(renderer.draw(screen, 25, 80));
    EXPECT_TRUE(shows(vt, screen, top_bit)) << "top bit " << int(top_bit);
    EXPECT_FALSE(vt.alternate_screen_used());
  }
}

TEST(TerminalRenderer, RedrawsOnlyWhatChanged) {
  TerminalRenderer renderer;
  VirtualTerminal vt;
  Screen screen = every_attribute_and_glyph();
  vt.feed(renderer.draw(screen, 25, 80));
  // With cells and cursor unchanged not even a cursor move is sent, so an idle screen costs no
  // output.
  EXPECT_EQ(renderer.draw(screen, 25, 80), "");

  screen.set_cell(5, 40, Cell{'x', 0x1E});
  const std::string one_cell = renderer.draw(screen, 25, 80);
  // Foreground 14 is the bright form of PC colour 6, whose red and blue bits swap to give 3, hence
  // 93; background 1 becomes 4, hence 44. The cursor then returns from the changed cell to 17,5.
  EXPECT_EQ(one_cell, "\x1b[5;40H\x1b[0;93;44mx\x1b[17;5H");
  vt.feed(one_cell);
  EXPECT_TRUE(shows(vt, screen, TopBit::blink));

  // Random edits, each drawn on top of the last frame, must always leave the
  // terminal showing exactly the screen.
  std::mt19937 random(7);
  // The renderer knows the terminal only through its copy of the last frame, so a cell wrongly
  // skipped in one round stays wrong on the terminal and fails the check.
  for (int round = 0; round < 200; ++round) {
    const int edits = static_cast<int>(random() % 40);
    for (int i = 0; i < edits; ++i) {
      screen.set_cell(
          1 + static_cast<int>(random() % 25), 1 + static_cast<int>(random() % 80),
          Cell{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())});
    }
    // The renderer sends no scroll sequence; a scrolled screen reaches it as many changed cells.
    if (random() % 4 == 0) screen.scroll_up();
    screen.set_cursor(1 + static_cast<int>(random() % 25), 1 + static_cast<int>(random() % 80));
    screen.set_cursor_visible(random() % 3 != 0);
    vt.feed(renderer.draw(screen, 25, 80));
    ASSERT_TRUE(shows(vt, screen, TopBit::blink)) << "round " << round;
  }
}

TEST(TerminalRenderer, RepaintsAllAfterInvalidate) {
  TerminalRenderer renderer;
  VirtualTerminal vt;
  Screen screen = every_attribute_and_glyph();
  vt.feed(renderer.draw(screen, 25, 80));
  // Stands for another program writing to the terminal behind the renderer's back. The screen
  // itself has not changed, so without invalidate the next draw would return nothing and leave
  // this text in place.
  vt.feed("\x1b[0m\x1b[H\x1b[2J$ fg\r\nsomething else on the terminal");
  renderer.invalidate();
  vt.feed(renderer.draw(screen, 25, 80));
  EXPECT_TRUE(shows(vt, screen, TopBit::blink));
}

TEST(TerminalRenderer, SmallTerminalGetsAMessageThenTheScreen) {
  TerminalRenderer renderer;
  VirtualTerminal vt(20, 60);
  Screen screen = every_attribute_and_glyph();
  vt.feed(renderer.draw(screen, 20, 60));
  std::string all;
  for (int row = 1; row <= 20; ++row) all += vt.row_text(row) + "\n";
  EXPECT_NE(all.find("needs a window of 80 x 25"), std::string::npos) << all;
  EXPECT_NE(all.find("This one has 60 x 20."), std::string::npos) << all;
  // The first row of the test screen starts with these letters, so finding them would mean that
  // cells were drawn along with the message.
  EXPECT_EQ(all.find("ABCDEF"), std::string::npos) << all;
  EXPECT_EQ(renderer.draw(screen, 20, 60), "");  // no flicker while nothing changes

  // Drawing the message dropped the remembered frame, so the first draw at a sufficient size
  // clears the message and sends the whole screen without a call to invalidate.
  vt.resize(25, 100);
  vt.feed(renderer.draw(screen, 25, 100));
  EXPECT_TRUE(shows(vt, screen, TopBit::blink));
  for (int row = 1; row <= 25; ++row) {
    // This terminal is wider than the screen and does not wrap after column 80, so a glyph sent
    // there without a new cursor move would land in column 81.
    EXPECT_EQ(vt.cell(row, 81).text, "") << "row " << row << " beyond the screen";
  }
}

TEST(TerminalRenderer, LeavesTheCursorOnAFreshRowBelowTheText) {
  struct Case {
    int text_rows;  // rows 1..n hold text
    int cursor_row, cursor_column;
    int leave_row;  // where the cursor ends up after leave()
  };
  const Case cases[] = {
      {10, 11, 1, 11},                    // after a line break: the row the next line would use
      {10, 10, 5, 11},                    // in the middle of the last text row: the row below
      {10, 3, 1, 11},                     // cursor above the last text: below the text
      {0, 1, 1, 1},    {25, 25, 30, 25},  // the whole screen: a new line scrolls it up by one
  };
  // The expected row is the larger of the last text row + 1 and the cursor's row, plus one if the
  // cursor stands on that row past column 1. Text to row 10 with the cursor at 3,1 gives 11. A
  // full screen gives 26, which a 25-row terminal reaches by a line feed on row 25, so the cursor
  // ends on 25.
  for (const Case& c : cases) {
    TerminalRenderer renderer;
    VirtualTerminal vt;
    Screen screen;
    for (int row = 1; row <= c.text_rows; ++row) {
      screen.set_cell(row, 1, Cell{static_cast<std::uint8_t>('a' + row), 0x4F});
    }
    screen.set_cursor(c.cursor_row, c.cursor_column);
    // Hidden on purpose, so that the visible cursor below can only come from leave.
    screen.set_cursor_visible(false);
    vt.feed(renderer.draw(screen, 25, 80));
    vt.feed(renderer.leave());
    EXPECT_EQ(vt.cursor(), std::pair(c.leave_row, 1)) << "text rows " << c.text_rows;
    EXPECT_TRUE(vt.cursor_visible());
    // A character printed after leave, as a shell would print its prompt, shows whether the 0x4F
    // colours of the text still apply; -1 is the terminal's default colour.
    vt.feed("$");
    const testing::TerminalCell prompt = vt.cell(c.leave_row, 1);
    EXPECT_EQ(prompt.foreground, -1) << "attributes not reset";
    EXPECT_EQ(prompt.background, -1);
    if (c.text_rows == 25) {
      // Rows hold b to z here. The scroll moves z from row 25 to 24 and pushes b off the top into
      // the scrollback, so no text is lost.
      EXPECT_EQ(vt.row_text(24), std::string(1, 'a' + 25));
      EXPECT_EQ(vt.scrollback().back(), "b");
    } else if (c.text_rows > 0) {
      EXPECT_EQ(vt.row_text(c.text_rows), std::string(1, 'a' + c.text_rows));
    }
  }
}

// While the window is too small the terminal shows only the size message, so leave must clear it
// and write the remembered screen as plain lines; otherwise an error text would vanish with the
// program.
TEST(TerminalRenderer, LeavingASmallTerminalWritesTheLastScreenAsText) {
  TerminalRenderer renderer;
  VirtualTerminal vt(20, 70);
  Screen screen;
  const std::string line = "Error 53  at pgm-ctr: 12";
  for (std::size_t i = 0; i < line.size(); ++i) {
    screen.set_cell(3, 1 + static_cast<int>(i), Cell{static_cast<std::uint8_t>(line[i]), 7});
  }
  screen.set_cursor(4, 1);
  vt.feed(renderer.draw(screen, 20, 70));
  vt.feed(renderer.leave());
  EXPECT_EQ(vt.row_text(3), line);
  // The leave row is 4, so rows 1 to 3 are written, the blank ones as bare line ends. That keeps
  // the text on its own row 3 and puts the cursor at the start of row 4.
  EXPECT_EQ(vt.cursor(), std::pair(4, 1));
}

}  // namespace
}  // namespace survey
