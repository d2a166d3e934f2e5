// The menu shell as a user meets it: the real kvtw binary in a pseudo
// terminal, its cells and colours read back through a virtual terminal,
// tools and the command interpreter started from it and the menu coming
// back, the handshake's failures, and the terminal left as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::PtySession;
using testing::TempDir;
using testing::TerminalCell;

using testing::bin_dir;

// A terminal's palette number of a PC colour: the PC's blue and red bits
// are the other way round.
int palette(int pc_colour) {
  return (pc_colour & 0b1010) | (pc_colour & 1) << 2 | (pc_colour & 4) >> 2;
}

constexpr const char* kMarker = "KVTW-RUN\r\n";
constexpr const char* kReturnLine = "Press a key to return to the menu";

class KvtwPty : public ::testing::Test {
 protected:
  // Starts kvtw in the temporary directory, which is also drive C:.
  void start(std::vector<std::pair<std::string, std::string>> environment = {},
             std::vector<std::string> argv = {(bin_dir() / "kvtw").string()}) {
    PtySession::Options options;
    options.directory = dir_.path();
    options.environment = {{"SURVEY_DRIVE_C", dir_.path().string()},
                           {"COMSPEC", ""},
                           {"SHELL", "/bin/sh"},
                           {"PS1", "menu-shell> "},
                           {"ENV", ""}};
    for (auto& setting : environment) options.environment.push_back(setting);
    session_ = std::make_unique<PtySession>(argv, options);
    modes_before_ = session_->initial_tty_modes();
  }
  void put_marker(const std::string& text) {
    testing::write_bytes(dir_.path() / "CHKLIST.KVT", text);
  }
  bool menu_shown() { return session_->wait_for_text(9, "[ MENU CHOICE ]"); }
  // The glyphs of columns `first` to `last` of a row.
  std::string cells(int row, int first, int last) {
    std::string text;
    for (int c = first; c <= last; ++c) text += session_->cell(row, c).text;
    return text;
  }
  // The menu item the bar is on, read from the terminal's colours.
  int bar_item() {
    for (int item = 1; item <= 7; ++item) {
      if (session_->cell(9 + item, 40).background == palette(7)) return item;
    }
    return 0;
  }
  bool bar_on(int item) {
    return session_->wait_until([&] { return bar_item() == item; }, 5000);
  }
  void expect_clean_end(int expected_status) {
    const std::optional<int> status = session_->wait_exit();
    ASSERT_TRUE(status) << session_->screen_dump();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == expected_status) << *status;
    EXPECT_TRUE(testing::same_tty_modes(session_->tty_modes(), modes_before_))
        << testing::describe_tty_modes(session_->tty_modes());
    EXPECT_FALSE(session_->terminal().alternate_screen_used());
  }

  TempDir dir_;
  std::unique_ptr<PtySession> session_;
  termios modes_before_{};
};

// Colours given as PC colours; a foreground of -1 is not looked at.
void expect_colours(const TerminalCell& cell, int foreground, int background, const char* what) {
  EXPECT_EQ(cell.background, palette(background)) << what;
  if (foreground >= 0) {
    EXPECT_EQ(cell.foreground, palette(foreground)) << what;
  }
}

TEST_F(KvtwPty, MenuInItsCellsAndColoursThenEscLeavesTheTerminalClean) {
  put_marker(kMarker);
  start();
  ASSERT_TRUE(menu_shown()) << session_->screen_dump();
  ASSERT_TRUE(bar_on(1)) << session_->screen_dump();

  // Background: light grey on red (the blink bit of attribute 199 blinks
  // blanks, which shows nothing).
  expect_colours(session_->cell(1, 1), -1, 4, "background");
  expect_colours(session_->cell(25, 80), -1, 4, "background bottom right");
  // The banner, rows 2-5, columns 10-69, black on green, yellow texts.
  EXPECT_EQ(session_->cell(2, 10).text, "\u2554");
  EXPECT_EQ(session_->cell(5, 69).text, "\u255D");
  expect_colours(session_->cell(2, 10), 0, 2, "banner frame");
  EXPECT_EQ(cells(3, 24, 55), "Brightfield Engineering & Survey");
  EXPECT_EQ(cells(4, 31, 53), "Service Company Limited");
  expect_colours(session_->cell(3, 24), 14, 2, "banner text");
  expect_colours(session_->cell(4, 9), -1, 0, "banner shadow");
  expect_colours(session_->cell(6, 67), -1, 0, "banner shadow row");
  // The menu window, its title, items, bar and shadow.
  EXPECT_EQ(session_->cell(9, 25).text, "\u2554");
  EXPECT_EQ(cells(9, 36, 52), "\u2550[ MENU CHOICE ]\u2550");
  expect_colours(session_->cell(9, 40), 15, 1, "title");
  EXPECT_EQ(cells(10, 29, 61), "1.   -- Change GST to raw file --");
  EXPECT_EQ(cells(16, 29, 51), "7.   -- Exit to Main --");
  expect_colours(session_->cell(10, 26), 0, 7, "bar");
  expect_colours(session_->cell(10, 63), 0, 7, "bar end");
  expect_colours(session_->cell(11, 26), 15, 1, "item 2");
  expect_colours(session_->cell(10, 65), -1, 0, "menu shadow");
  expect_colours(session_->cell(18, 66), -1, 0, "menu shadow row");
  expect_colours(session_->cell(18, 26), -1, 4, "beside the shadow");
  EXPECT_FALSE(session_->terminal().cursor_visible());

  session_->send("\x1b[B\x1b[B");
  ASSERT_TRUE(bar_on(3)) << session_->screen_dump();
  session_->send("\x1b[A\x1b[A\x1b[A");
  ASSERT_TRUE(bar_on(7)) << session_->screen_dump();

  session_->send("\x1b");
  expect_clean_end(0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(session_->row_text(row), "") << row;
  EXPECT_TRUE(session_->terminal().cursor_visible());
}

TEST_F(KvtwPty, ItemStartsTheToolThroughTheInterpreterWithTheTerminalInItsNormalModes) {
  put_marker(kMarker);
  // An interpreter that records how it was called and the tty it was given.
  const fs::path record = dir_.path() / "record";
  const fs::path interpreter = dir_.path() / "interpreter";
  testing::write_bytes(interpreter,
                       "#!/bin/sh\n{ for a in \"$@\"; do echo \"$a\"; done; pwd; stty -a; } > '" +
                           record.string() + ".part'\nmv '" + record.string() + ".part' '" +
                           record.string() + "'\n");
  fs::permissions(interpreter, fs::perms::owner_all);
  start({{"COMSPEC", interpreter.string()}});
  ASSERT_TRUE(menu_shown()) << session_->screen_dump();
  session_->send("3\r");
  ASSERT_TRUE(session_->wait_until([&] { return fs::exists(record); }));
  ASSERT_TRUE(session_->wait_for_text(25, kReturnLine)) << session_->screen_dump();
  session_->send("x");
  ASSERT_TRUE(bar_on(3)) << session_->screen_dump();  // redrawn on the item started
  EXPECT_TRUE(menu_shown());

  const std::string text = testing::read_bytes(record);
  const std::string expected_start = "-c\nexec \"$0\"\n" + (bin_dir() / "forlundi").string() +
                                     "\n" + fs::canonical(dir_.path()).string() + "\n";
  EXPECT_EQ(text.substr(0, expected_start.size()), expected_start) << text;
  EXPECT_NE(text.find(" icanon"), std::string::npos) << text;
  EXPECT_NE(text.find(" echo "), std::string::npos) << text;
  EXPECT_EQ(text.find("-icanon"), std::string::npos) << text;

  session_->send("7\r");
  expect_clean_end(0);
}

TEST_F(KvtwPty, RealToolRunsAndTheMenuComesBackAfterIt) {
  if (!fs::exists(bin_dir() / "pirloth")) GTEST_SKIP() << "pirloth not built";
  put_marker(kMarker);
  start();
  ASSERT_TRUE(menu_shown()) << session_->screen_dump();
  session_->send("2\r");
  ASSERT_TRUE(session_->wait_for_screen_text("PROGRAM PIRLOTH")) << session_->screen_dump();
  ASSERT_TRUE(session_->wait_for_screen_text("( Q ) to Exit")) << session_->screen_dump();
  session_->send("q");
  // The tool's last screen stays until a key.
  ASSERT_TRUE(session_->wait_for_text(25, kReturnLine)) << session_->screen_dump();
  EXPECT_NE(session_->screen_dump().find("PROGRAM PIRLOTH"), std::string::npos);
  session_->send("x");
  ASSERT_TRUE(menu_shown()) << session_->screen_dump();
  ASSERT_TRUE(bar_on(2)) << session_->screen_dump();
  EXPECT_NE(session_->row_text(3).find("Brightfield Engineering & Survey"), std::string::npos);
  session_->send("\x1b");
  expect_clean_end(0);
}

// Every cell of the terminal: glyph and colours.
std::vector<TerminalCell> all_cells(const PtySession& session) {
  std::vector<TerminalCell> out;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) out.push_back(session.cell(row, column));
  }
  return out;
}

bool same_cells(const std::vector<TerminalCell>& a, const std::vector<TerminalCell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].text != b[i].text || a[i].foreground != b[i].foreground ||
        a[i].background != b[i].background || a[i].blink != b[i].blink) {
      return false;
    }
  }
  return true;
}

// A tool, whether it fails or not, leaves its screen for the user to read,
// with the one added line on the bottom row, until a key; then the menu is
// drawn again exactly as before the launch, the bar on the item.
class ToolScreenPty : public KvtwPty {
 protected:
  // Moves the bar to `item`, keeps the menu's cells and starts it.
  void launch(char item) {
    ASSERT_TRUE(menu_shown()) << session_->screen_dump();
    session_->send(std::string(1, item));
    ASSERT_TRUE(bar_on(item - '0')) << session_->screen_dump();
    menu_before_ = all_cells(*session_);
    session_->send("\r");
  }
  // The tool's screen, `words` on it, stays as it is for a second.
  void expect_held(std::string_view words) {
    ASSERT_TRUE(session_->wait_for_text(25, kReturnLine)) << session_->screen_dump();
    EXPECT_EQ(session_->row_text(25), kReturnLine);
    const std::string held = session_->screen_dump();
    EXPECT_NE(held.find(words), std::string::npos) << held;
    session_->pump(1000);
    EXPECT_EQ(session_->screen_dump(), held);
    EXPECT_EQ(bar_item(), 0) << held;  // no menu drawn over it
  }
  void expect_menu_back_after_a_key(int item) {
    session_->send("x");
    ASSERT_TRUE(bar_on(item)) << session_->screen_dump();
    EXPECT_TRUE(menu_redrawn()) << session_->screen_dump();
    session_->send("\x1b");
    expect_clean_end(0);
  }

  // Every cell as before the launch (the frame may arrive in pieces).
  bool menu_redrawn() {
    return session_->wait_until([&] { return same_cells(all_cells(*session_), menu_before_); });
  }

  std::vector<TerminalCell> menu_before_;
};

TEST_F(ToolScreenPty, ErrorStopStaysUntilAKey) {
  if (!fs::exists(bin_dir() / "forlundi")) GTEST_SKIP() << "forlundi not built";
  put_marker(kMarker);
  fs::create_directory(dir_.path() / "RAWDIR");
  start();
  launch('3');
  ASSERT_TRUE(session_->wait_for_screen_text("( Q ) to Exit")) << session_->screen_dump();
  session_->send("x");
  ASSERT_TRUE(session_->wait_for_screen_text("(Y/N)=")) << session_->screen_dump();
  session_->send("N\r");
  ASSERT_TRUE(session_->wait_for_screen_text("Raw Data File name=?")) << session_->screen_dump();
  session_->send("RAWDIR\r");
  expect_held("Error 75  at pgm-ctr: ");
  expect_menu_back_after_a_key(3);
}

TEST_F(ToolScreenPty, ToolThatCannotStartIsReportedUntilAKey) {
  // A copy of the menu shell with no tools beside it and none on PATH: the
  // interpreter says it cannot find the program and ends with 127. PATH is a
  // folder of its own, so an installed suite (the package test puts one in
  // /usr/bin while it runs) is not found either.
  put_marker(kMarker);
  const fs::path lone = dir_.path() / "lone";
  const fs::path no_tools = dir_.path() / "no-tools";
  fs::create_directory(lone);
  fs::create_directory(no_tools);
  fs::copy_file(bin_dir() / "kvtw", lone / "kvtw");
  start({{"PATH", no_tools.string()}}, {(lone / "kvtw").string()});
  launch('3');
  expect_held((lone / "forlundi").string());
  expect_menu_back_after_a_key(3);
}

TEST_F(ToolScreenPty, RunThatEndsNormallyStaysUntilAKeyToo) {
  if (!fs::exists(bin_dir() / "forlundi")) GTEST_SKIP() << "forlundi not built";
  put_marker(kMarker);
  start();
  launch('3');
  ASSERT_TRUE(session_->wait_for_screen_text("( Q ) to Exit")) << session_->screen_dump();
  session_->send("q");  // the tool's own end, status 0
  expect_held("PROGRAM FORLUNDI");
  expect_menu_back_after_a_key(3);
}

TEST_F(KvtwPty, ShellItemGivesAWorkingShellAndTheMenuReturnsAfterExit) {
  put_marker(kMarker);
  start();
  ASSERT_TRUE(menu_shown()) << session_->screen_dump();
  session_->send("6\r");
  ASSERT_TRUE(session_->wait_for_text(1, "menu-shell>")) << session_->screen_dump();
  // The shell starts on a cleared screen: nothing of the menu is left.
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(session_->row_text(row), "") << row;
  session_->send("echo made > SHELLRAN.TXT; exit\r");
  ASSERT_TRUE(menu_shown()) << session_->screen_dump();
  ASSERT_TRUE(bar_on(6)) << session_->screen_dump();
  EXPECT_EQ(testing::read_bytes(dir_.path() / "SHELLRAN.TXT"), "made\n");

  session_->send("\x1b");
  expect_clean_end(0);
}

TEST_F(KvtwPty, CtrlZInAToolStopsTheMenuShellWithItAndFgResumesBoth) {
  if (!fs::exists(bin_dir() / "pirloth")) GTEST_SKIP() << "pirloth not built";
  if (!fs::exists("/bin/bash")) GTEST_SKIP() << "no bash for job control";
  put_marker(kMarker);
  start({{"PS1", "ready> "}}, {"/bin/bash", "--norc", "--noprofile", "-i"});
  ASSERT_TRUE(session_->wait_for_screen_text("ready>")) << session_->screen_dump();
  session_->send((bin_dir() / "kvtw").string() + "\r");
  ASSERT_TRUE(menu_shown()) << session_->screen_dump();
  session_->send("2\r");
  ASSERT_TRUE(session_->wait_for_screen_text("( Q ) to Exit")) << session_->screen_dump();

  session_->send("\x1a");  // Ctrl-Z: the user's shell gets the terminal back
  ASSERT_TRUE(session_->wait_for_screen_text("Stopped")) << session_->screen_dump();
  session_->send("fg\r");
  const auto contains = [&](std::string_view text) {
    return session_->screen_dump().find(text) != std::string::npos;
  };
  ASSERT_TRUE(session_->wait_until([&] { return !contains("Stopped"); }))
      << session_->screen_dump();
  ASSERT_TRUE(session_->wait_for_screen_text("( Q ) to Exit")) << session_->screen_dump();
  session_->send("q");
  ASSERT_TRUE(session_->wait_for_text(25, kReturnLine)) << session_->screen_dump();
  session_->send("x");
  ASSERT_TRUE(menu_shown()) << session_->screen_dump();
  ASSERT_TRUE(bar_on(2)) << session_->screen_dump();
  session_->send("\x1b");
  ASSERT_TRUE(session_->wait_for_screen_text("ready>")) << session_->screen_dump();
  session_->send("exit\r");
  expect_clean_end(0);
}

TEST_F(KvtwPty, WrongMarkerEndsAtOnceSayingSo) {
  const char* markers[] = {"KVTW-RUN \r\n", "kvtw-run\r\n"};
  for (const char* marker : markers) {
    put_marker(marker);
    start();
    expect_clean_end(1);
    EXPECT_EQ(session_->row_text(1) + " " + session_->row_text(2),
              "kvtw: the first line of the marker file C:\\CHKLIST.KVT is not KVTW-RUN: start the "
              "menu from the main menu, or with survey-menu")
        << marker << "\n" << session_->screen_dump();
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(session_->row_text(row), "") << marker;
  }
}

TEST_F(KvtwPty, MissingMarkerFileIsReported) {
  start();
  expect_clean_end(1);
  EXPECT_EQ(session_->row_text(1), "kvtw: reading the marker file C:\\CHKLIST.KVT")
      << session_->screen_dump();
  EXPECT_EQ(session_->row_text(3).rfind("Error 53  at pgm-ctr: ", 0), 0u)
      << session_->screen_dump();
  // The words, broken after a blank where they pass column 80.
  const std::string first = session_->row_text(4), second = session_->row_text(5);
  const std::string words = second.empty() ? first : first + " " + second;
  EXPECT_EQ(words.rfind("C:\\CHKLIST.KVT: no such file in this folder (/", 0), 0u)
      << session_->screen_dump();
  EXPECT_TRUE(words.ends_with("/CHKLIST.KVT)")) << session_->screen_dump();
  EXPECT_LT(first.size(), 80u) << session_->screen_dump();
}

}  // namespace
}  // namespace survey
