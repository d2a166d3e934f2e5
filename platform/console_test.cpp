#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/tool_error.h"

namespace survey {
namespace {

// A display that writes down what it is told, in order.
class RecordingDisplay : public Display {
 public:
  void printed(std::string_view cp437) override {
    events.push_back("[" + std::string(cp437) + "]");
  }
  void line_break() override { events.push_back("|"); }
  void erased_back() override { events.push_back("<"); }
  void bell() override { events.push_back("bell"); }
  void present(const Screen&) override { events.push_back("present"); }
  std::string joined() const {
    std::string out;
    for (const std::string& e : events) out += e;
    return out;
  }
  std::vector<std::string> events;
};

struct ConsoleFixture {
  ConsoleFixture() : keys(make_scripted_keys("")), console(display, *keys) {}
  RecordingDisplay display;
  std::unique_ptr<KeySource> keys;
  Console console;
  std::string row(int n) const { return console.screen().row_text(n); }
  int cursor_row() const { return console.screen().cursor_row(); }
  int cursor_column() const { return console.screen().cursor_column(); }
};

TEST(ConsolePrint, ItemThatDoesNotFitStartsANewRowUnlessAtColumnOne) {
  ConsoleFixture f;
  f.console.print(std::string(70, 'a'));
  f.console.print("0123456789");  // fits exactly: columns 71-80
  f.console.print("xy");          // nothing fits after column 80
  EXPECT_EQ(f.row(1), std::string(70, 'a') + "0123456789");
  EXPECT_EQ(f.row(2), "xy");
  f.console.print(std::string(79, 'b'));  // 2 + 79 > 80: a row of its own
  EXPECT_EQ(f.row(2), "xy");
  EXPECT_EQ(f.row(3), std::string(79, 'b'));
  EXPECT_EQ(f.display.joined(),
            "[" + std::string(70, 'a') + "][0123456789]|[xy]|[" + std::string(79, 'b') + "]");
}

TEST(ConsolePrint, LongItemAtColumnOneWrapsPastColumnEighty) {
  ConsoleFixture f;
  const std::string item = std::string(80, 'a') + std::string(80, 'b') + "cc";
  f.console.print(item);
  EXPECT_EQ(f.row(1), std::string(80, 'a'));
  EXPECT_EQ(f.row(2), std::string(80, 'b'));
  EXPECT_EQ(f.row(3), "cc");
  EXPECT_EQ(f.cursor_row(), 3);
  EXPECT_EQ(f.cursor_column(), 3);
  // Each wrap ends a row for the display.
  EXPECT_EQ(f.display.joined(),
            "[" + std::string(80, 'a') + "]|[" + std::string(80, 'b') + "]|[cc]");
}

TEST(ConsolePrint, FullRowThenLineBreakEndsTheRowOnce) {
  ConsoleFixture f;
  f.console.print_line(std::string(80, 'a'));
  f.console.print_line("next");
  EXPECT_EQ(f.row(2), "next");
  EXPECT_EQ(f.cursor_row(), 3);
  EXPECT_EQ(f.display.joined(), "[" + std::string(80, 'a') + "]|[next]|");
}

TEST(ConsolePrint, ScrollsWhenTheCursorPassesRowTwentyFive) {
  ConsoleFixture f;
  for (int line = 1; line <= 25; ++line) f.console.print_line("line " + std::to_string(line));
  // The line break after row 25 scrolled once; row 25 is empty for what comes.
  EXPECT_EQ(f.row(1), "line 2");
  EXPECT_EQ(f.row(24), "line 25");
  EXPECT_EQ(f.row(25), "");
  EXPECT_EQ(f.cursor_row(), 25);
  EXPECT_EQ(f.cursor_column(), 1);
  f.console.print("x");
  EXPECT_EQ(f.row(25), "x");
}

TEST(ConsolePrint, LastCellOfTheScreenScrollsOnlyWhenMoreFollows) {
  ConsoleFixture f;
  f.console.print("top");
  f.console.locate(25, 71);
  f.console.print("0123456789");
  EXPECT_EQ(f.row(1), "top");
  EXPECT_EQ(f.cursor_row(), 25);
  EXPECT_EQ(f.cursor_column(), 80);
  f.console.print("z");
  EXPECT_EQ(f.row(24), std::string(70, ' ') + "0123456789");
  EXPECT_EQ(f.row(25), "z");
  EXPECT_EQ(f.row(1), "");
}

TEST(ConsolePrint, CellsGetTheDefaultAttribute) {
  ConsoleFixture f;
  f.console.screen().clear(0x1E);
  f.console.print("ab");
  EXPECT_EQ(f.console.screen().cell(1, 1), (Cell{'a', kDefaultAttribute}));
  EXPECT_EQ(f.console.screen().cell(1, 3), (Cell{' ', 0x1E}));
  f.console.clear();
  EXPECT_EQ(f.console.screen().cell(1, 3), Cell{});
  EXPECT_EQ(f.cursor_row(), 1);
}

TEST(ConsoleEraseBack, StepsBackAcrossTheWrapAndStopsAtTheTop) {
  ConsoleFixture f;
  f.console.print(std::string(81, 'a'));  // the 81st is in row 2, column 1
  f.console.erase_back();
  EXPECT_EQ(f.row(2), "");
  EXPECT_EQ(f.cursor_row(), 2);
  EXPECT_EQ(f.cursor_column(), 1);
  f.console.erase_back();  // column 1: back to column 80 of row 1
  EXPECT_EQ(f.row(1), std::string(79, 'a'));
  EXPECT_EQ(f.cursor_row(), 1);
  EXPECT_EQ(f.cursor_column(), 80);
  f.console.print("b");  // the freed cell takes it, no wrap
  EXPECT_EQ(f.row(1), std::string(79, 'a') + "b");
  EXPECT_EQ(f.row(2), "");

  ConsoleFixture g;
  g.console.erase_back();
  EXPECT_EQ(g.display.joined(), "");
  EXPECT_EQ(g.cursor_column(), 1);
}

TEST(ConsoleLocate, PlacesTheCursorAndRejectsCellsOffTheScreen) {
  ConsoleFixture f;
  f.console.locate(12, 40);
  f.console.print("x");
  EXPECT_EQ(f.console.screen().cell(12, 40).character, 'x');
  for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    try {
      f.console.locate(row, column);
      ADD_FAILURE() << "no error for " << row << "," << column;
    } catch (const ToolError& e) {
      EXPECT_EQ(e.number(), err::kIllegalFunctionCall) << row << "," << column;
    }
  }
}

TEST(ConsoleKeys, PresentsBeforeEveryKeyAndStopsAtTheEndOfInput) {
  RecordingDisplay display;
  std::unique_ptr<KeySource> keys = make_scripted_keys("a");
  Console console(display, *keys);
  console.print("prompt");
  EXPECT_EQ(console.wait_key(), Key{'a'});
  EXPECT_EQ(display.joined(), "[prompt]present");
  EXPECT_EQ(console.key_waiting(), std::nullopt);
  try {
    console.wait_key();
    ADD_FAILURE() << "no error at the end of input";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.number(), err::kInputPastEnd);
  }
}

struct StreamFixture {
  static void append(void* self, std::string_view bytes) {
    static_cast<StreamFixture*>(self)->writes.emplace_back(bytes);
  }
  StreamFixture()
      : display(make_stream_display(&StreamFixture::append, this)),
        keys(make_scripted_keys("")),
        console(*display, *keys) {}
  std::string all() const {
    std::string out;
    for (const std::string& w : writes) out += w;
    return out;
  }
  std::vector<std::string> writes;
  std::unique_ptr<Display> display;
  std::unique_ptr<KeySource> keys;
  Console console;
};

TEST(StreamDisplay, TextAsUtf8WithRowEndsBellAndErase) {
  StreamFixture s;
  s.console.clear();
  s.console.print_line(
      "Gr\x81\xE1"
      "e \xC9\xCD\xBB");     // ü ß, a box corner
  s.console.locate(10, 10);  // writes nothing
  s.console.print("ab");
  s.console.erase_back();
  s.console.bell();
  s.console.print(std::string(81, 'x'));  // a row of its own, wrapping after column 80
  s.console.present();
  EXPECT_EQ(s.all(), "Grüße ╔═╗\nab\b \b\a\n" + std::string(80, 'x') + "\nx");
}

TEST(StreamDisplay, WritesWhatIsCollectedBeforeEachKeyAndAtPresent) {
  StreamFixture s;
  s.console.print_line("one");
  s.console.print("Name? ");
  EXPECT_TRUE(s.writes.empty());
  s.console.present();
  EXPECT_EQ(s.writes, (std::vector<std::string>{"one\nName? "}));
  s.console.present();  // nothing new: no empty write
  EXPECT_EQ(s.writes.size(), 1u);
  s.console.print("a");
  s.console.key_waiting();  // a key test shows the screen as well
  EXPECT_EQ(s.writes.back(), "a");
  s.console.print("b");
  EXPECT_THROW(s.console.wait_key(), ToolError);  // the prompt went out before the wait
  EXPECT_EQ(s.writes.back(), "b");
}

TEST(StreamDisplay, LongListingGoesOutInChunksOfWholeRows) {
  StreamFixture s;
  const std::string row(79, 'r');
  std::size_t rows = 0;
  while (s.writes.empty()) {
    s.console.print_line(row);
    ++rows;
  }
  // Whole rows, at least 64 KiB of them, and no more than one row past it.
  ASSERT_EQ(s.writes.size(), 1u);
  EXPECT_EQ(s.writes[0].size(), rows * 80);
  EXPECT_GE(s.writes[0].size(), 64u * 1024);
  EXPECT_LT(s.writes[0].size(), 64u * 1024 + 80);
  s.console.print("tail");
  s.console.present();
  EXPECT_EQ(s.writes.back(), "tail");
}

// Texts far longer than what is collected before a write, in one print,
// and rows of other bytes than printable ASCII: nothing is cut or lost.
TEST(StreamDisplay, LongTextsAndGlyphsGoOutWhole) {
  StreamFixture s;
  std::string text;
  std::string utf8;
  for (int i = 0; i < 100000; ++i) {
    text += static_cast<char>(i % 3 == 0 ? 0xC4 : 'a' + i % 26);  // box line and letters
    utf8 += i % 3 == 0 ? "\u2500" : std::string(1, static_cast<char>('a' + i % 26));
  }
  s.console.print(text);
  s.console.print_line("\xC9" + std::string(70, '\xCD') + "\xBB");
  s.console.present();
  std::string expected;
  for (std::size_t at = 0; at < utf8.size();) {
    // The display ends a row after each 80 characters of the long text.
    std::size_t bytes = 0;
    for (int column = 0; column < kScreenColumns && at + bytes < utf8.size(); ++column)
      bytes += (utf8[at + bytes] & 0x80) != 0 ? 3 : 1;
    expected += utf8.substr(at, bytes);
    at += bytes;
    expected += '\n';
  }
  std::string box = "\u2554";
  for (int i = 0; i < 70; ++i) box += "\u2550";
  expected += box + "\u2557\n";
  EXPECT_EQ(s.all(), expected);
}

// A line written in place prints as print_line prints it: on the stream
// (where a line of printable ASCII stays where it was written and any other
// is converted), on the kept cells, and on a display that has no room for
// it. Each case prints `before` first; the writer also writes over the
// bytes past the line's end up to its room, as the number writers may.
TEST(Console, LineWrittenInPlacePrintsAsPrintLine) {
  struct Case {
    std::string before;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"", "   12    1.5     123.4530    89.5959    1234.567    1.500"},
      {"", std::string(80, 'x')},  // a whole row
      {"", std::string(81, 'y')},  // wraps
      {"",
       "Gr\x81\xE1"
       "e \xC9\xCD\xBB and more text"},  // glyphs
      {"", ""},                          // an empty line
      {"Name? ", std::string(75, 'z')},  // not on the rest of the row
      {"Name? ", "short"},
      {std::string(80, 'w'), "after a full row"},  // the wrap pending
  };
  const auto write_line = [](const std::string& line) {
    return [&line](char* out) {
      std::memcpy(out, line.data(), line.size());
      std::memset(out + line.size(), '#', 8);
      return out + line.size();
    };
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + "|" + c.line);
    StreamFixture printed;
    StreamFixture written;
    StreamFixture declared;  // written as printable ASCII, where it is
    RecordingDisplay recorded_printed;
    RecordingDisplay recorded_written;
    const bool ascii = printable_ascii(c.line);
    auto keys = make_scripted_keys("");
    Console on_printed(recorded_printed, *keys);
    Console on_written(recorded_written, *keys);
    // Past the last row, where the screen scrolls, and past the text the
    // stream collects before a write.
    for (int row = 0; row < 2000; ++row) {
      printed.console.print(c.before);
      printed.console.print_line(c.line);
      written.console.print(c.before);
      written.console.print_line_written(c.line.size() + 8, write_line(c.line));
      declared.console.print(c.before);
      declared.console.print_line_written(c.line.size() + 8, write_line(c.line),
                                          ascii ? LineText::printable_ascii : LineText::cp437);
      on_printed.print(c.before);
      on_printed.print_line(c.line);
      on_written.print(c.before);
      on_written.print_line_written(c.line.size() + 8, write_line(c.line));
    }
    printed.console.present();
    written.console.present();
    declared.console.present();
    EXPECT_EQ(written.all(), printed.all());
    EXPECT_EQ(declared.all(), printed.all());
    EXPECT_EQ(recorded_written.joined(), recorded_printed.joined());
    for (int row = 1; row <= kScreenRows; ++row)
      EXPECT_EQ(written.console.screen().row_text(row), printed.console.screen().row_text(row));
    EXPECT_EQ(written.console.screen().cursor_row(), printed.console.screen().cursor_row());
    EXPECT_EQ(written.console.screen().cursor_column(), printed.console.screen().cursor_column());
  }
}

TEST(Console, CursorOnlyTracksTheCursorAndLeavesTheCellsBlank) {
  auto display = make_stream_display([](void*, std::string_view) {}, nullptr);
  auto keys = make_scripted_keys("");
  Console kept(*display, *keys), cursor_only(*display, *keys, Console::Cells::cursor_only);
  for (Console* c : {&kept, &cursor_only}) {
    c->print_line("first");
    c->print(std::string(85, 'x'));  // wraps
    c->print("ab");
    c->erase_back();
  }
  EXPECT_EQ(cursor_only.screen().cursor_row(), kept.screen().cursor_row());
  EXPECT_EQ(cursor_only.screen().cursor_column(), kept.screen().cursor_column());
  EXPECT_EQ(kept.screen().row_text(1), "first");
  EXPECT_EQ(cursor_only.screen().row_text(1), "");
}

}  // namespace
}  // namespace survey
