// The menu shell with scripted keys, a fake process runner and a fake
// terminal hand-over: the handshake, the menu's keys, the launches and the
// redraw after each, and the error reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menu/kvtw.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

namespace fs = std::filesystem;

// Shows nothing; counts the hand-overs; records the screen each time a key
// is read, so a test sees what the user saw when pressing it.
class FakeHost : public HostConsole {
 public:
  explicit FakeHost(std::string keys)
      : keys_(make_scripted_keys(std::move(keys))), recorder_(*this) {}
  Display& display() override { return display_; }
  KeySource& keys() override { return recorder_; }
  void leave_for_child() override { ++left; }
  void return_from_child() override { ++returned; }
  bool hold_child_screen(std::string_view line) override {
    held.push_back({std::string(line), returned});
    return terminal_keys;
  }
  bool is_terminal() const override { return true; }

  const Console* console = nullptr;
  // Each line asked to stay under a child's screen, and the hand-backs so far.
  std::vector<std::pair<std::string, int>> held;
  bool terminal_keys = true;  // false: stream mode, nothing waits
  std::vector<Screen> screens_at_keys;
  int left = 0;
  int returned = 0;

 private:
  class Recorder : public KeySource {
   public:
    explicit Recorder(FakeHost& host) : host_(host) {}
    std::optional<Key> poll() override { return host_.keys_->poll(); }
    Key wait() override {
      host_.screens_at_keys.push_back(host_.console->screen());
      return host_.keys_->wait();
    }

   private:
    FakeHost& host_;
  };

  Display display_;
  std::unique_ptr<KeySource> keys_;
  Recorder recorder_;
};

struct Launch {
  std::string command;
  int windows_open;
  int left, returned;  // hand-overs so far
  Screen screen;
};

// Records each start and what the screen and the window stack were then.
class FakeRunner : public ProcessRunner {
 public:
  int start_program(std::string_view command) override {
    launches.push_back({std::string(command), shell->toolkit().window_count(), host->left,
                        host->returned, console->screen()});
    if (fail) error_stop(err::kFileNotFound, "no command interpreter could be started");
    return status;
  }
  const MenuShell* shell = nullptr;
  const FakeHost* host = nullptr;
  const Console* console = nullptr;
  std::vector<Launch> launches;
  bool fail = false;
  int status = 0;  // the child's wait status
};


// A menu shell whose drive C: is a fresh directory holding the marker file.
class KvtwTest : public ::testing::Test {
 protected:
  void start(std::string keys,
             std::optional<std::string> marker = std::string(kMarkerText) + "\r\n") {
    runner_.launches.clear();
    if (marker) testing::write_bytes(dir_.path() / "CHKLIST.KVT", *marker);
    host_ = std::make_unique<FakeHost>(std::move(keys));
    console_ = std::make_unique<Console>(host_->display(), host_->keys());
    host_->console = console_.get();
    context_ =
        std::make_unique<KvtwContext>(KvtwContext{*console_, *host_, names_, runner_, clock_});
    shell_ = std::make_unique<MenuShell>(*context_);
    runner_.shell = shell_.get();
    runner_.host = host_.get();
    runner_.console = console_.get();
  }
  Screen& screen() { return console_->screen(); }

  testing::TempDir dir_;
  DosNames names_{testing::drive_c_at(dir_.path().string())};
  FakeRunner runner_;
  testing::FakeClock clock_;
  std::unique_ptr<FakeHost> host_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<KvtwContext> context_;
  std::unique_ptr<MenuShell> shell_;
};

bool all_cells(const Screen& screen, Cell cell) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (!(screen.cell(r, c) == cell)) return false;
    }
  }
  return true;
}

// The row of the menu the bar is on (1 to 7), or 0 when none or several.
int bar_item(const Screen& screen) {
  int found = 0;
  for (int item = 1; item <= 7; ++item) {
    bool bar = true;
    for (int c = 26; c <= 63; ++c) bar = bar && screen.cell(9 + item, c).attribute == 112;
    if (bar) {
      if (found != 0) return 0;
      found = item;
    } else {
      for (int c = 26; c <= 63; ++c) {
        if (screen.cell(9 + item, c).attribute != 31) return 0;
      }
    }
  }
  return found;
}

std::string cells_text(const Screen& screen, int row, int first, int last) {
  std::string text;
  for (int c = first; c <= last; ++c) text += static_cast<char>(screen.cell(row, c).character);
  return text;
}

TEST_F(KvtwTest, MenuScreenAsTheUserFirstSeesIt) {
  start("\x1b");
  EXPECT_EQ(shell_->run(), 0);
  ASSERT_EQ(host_->screens_at_keys.size(), 1u);
  const Screen& s = host_->screens_at_keys[0];

  // Background: light grey on red everywhere outside the windows.
  EXPECT_EQ(s.cell(1, 1), (Cell{' ', 199}));
  EXPECT_EQ(s.cell(25, 80), (Cell{' ', 199}));
  EXPECT_EQ(s.border(), 12);
  // Banner: rows 2-5, columns 10-69, black on green, shadow on the left.
  EXPECT_EQ(s.cell(2, 10), (Cell{201, 32}));
  EXPECT_EQ(s.cell(5, 69), (Cell{188, 32}));
  EXPECT_EQ(cells_text(s, 3, 24, 55), "Brightfield Engineering & Survey");
  EXPECT_EQ(s.cell(3, 24).attribute, 46);
  EXPECT_EQ(cells_text(s, 4, 27, 53), "    Service Company Limited");
  EXPECT_EQ(s.cell(4, 30).attribute, 46);
  EXPECT_EQ(s.cell(3, 8), (Cell{' ', 0}));
  EXPECT_EQ(s.cell(6, 67), (Cell{' ', 0}));
  EXPECT_EQ(s.cell(6, 68), (Cell{' ', 199}));
  // Menu: rows 9-17, columns 25-64, title in the top frame, items, bar on 1.
  EXPECT_EQ(s.cell(9, 25), (Cell{201, 31}));
  EXPECT_EQ(cells_text(s, 9, 36, 52), "\xCD[ MENU CHOICE ]\xCD");
  for (int item = 1; item <= 7; ++item) {
    EXPECT_EQ(cells_text(s, 9 + item, 29, 61), menu_items[item - 1]) << item;
  }
  EXPECT_EQ(bar_item(s), 1);
  EXPECT_EQ(s.cell(10, 25), (Cell{186, 31}));
  EXPECT_EQ(s.cell(10, 65), (Cell{' ', 0}));
  EXPECT_EQ(s.cell(18, 27), (Cell{' ', 0}));
  EXPECT_EQ(s.cell(18, 26), (Cell{' ', 199}));
  EXPECT_FALSE(s.cursor_visible());

  // Esc leaves the screen plain and the border black.
  EXPECT_TRUE(all_cells(screen(), Cell{}));
  EXPECT_EQ(screen().border(), 0);
  EXPECT_TRUE(screen().cursor_visible());
  EXPECT_TRUE(runner_.launches.empty());
  EXPECT_EQ(shell_->toolkit().window_count(), 0);
}

TEST_F(KvtwTest, MenuSelectKeys) {
  struct Case {
    int start;
    const char* keys;
    int choice;
  };
  const Case cases[] = {
      {0, "\r", 1},
      {1, "\x1b[A\r", 7},
      {7, "\x1b[B\r", 1},
      {3, "\x1b[D\r", 2},
      {3, "\x1b[C\r", 4},
      {1, "H\r", 7},
      {1, "K\r", 7},
      {1, "P\r", 2},
      {1, "M\r", 2},
      {2, "h\r", 2},
      {2, "p\r", 2},
      {1, "4\r", 4},
      {1, "9\r", 1},
      {1, "8\r", 1},
      {5, "0\r", 5},
      {4, "\x1b", 0},
      {6, "x\x1b[B\r", 7},
      {6, "77\r", 7},
      {2, "\x1b[B\x1b[B\x1b[A\r", 3},
  };
  for (const Case& c : cases) {
    start(c.keys);
    screen().clear(0x4C);
    const Screen before = screen();
    shell_->set_menu_choice(c.start);
    shell_->menu_select();
    EXPECT_EQ(shell_->menu_choice(), c.choice) << "start " << c.start << " keys " << c.keys;
    EXPECT_EQ(shell_->toolkit().window_count(), 0);
    bool restored = true;
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int col = 1; col <= kScreenColumns; ++col) {
        restored = restored && screen().cell(r, col) == before.cell(r, col);
      }
    }
    EXPECT_TRUE(restored) << "keys " << c.keys;
    EXPECT_TRUE(runner_.launches.empty());
  }
}

TEST_F(KvtwTest, BarFollowsEachKeyBeforeTheNext) {
  start("\x1b[A2K\x1b[D\r");
  shell_->menu_select();
  std::vector<int> bars;
  for (const Screen& s : host_->screens_at_keys) bars.push_back(bar_item(s));
  EXPECT_EQ(bars, (std::vector<int>{1, 7, 2, 1, 7}));
}

TEST_F(KvtwTest, EachItemStartsItsProgramAndTheMenuComesBackOnIt) {
  struct Case {
    const char* keys;
    int item;
    const char* command;
    bool cleared;  // the command interpreter starts on a plain screen
  };
  const Case cases[] = {
      {"\r", 1, "sulvane.EXE", false},   {"2\r", 2, "pirloth.EXE", false},
      {"3\r", 3, "Forlundi.EXE", false}, {"\x1b[B\x1b[B\x1b[B\r", 4, "Quenzia.EXE", false},
      {"5\r", 5, "Dorvanti.EXE", false}, {"6\r", 6, "", true},
  };
  for (const Case& c : cases) {
    // A tool's last screen stays until a key; the command shell's does not.
    start(std::string(c.keys) + (c.item <= 5 ? "x" : "") + "\x1b");
    EXPECT_EQ(shell_->run(), 0) << c.command;
    ASSERT_EQ(runner_.launches.size(), 1u) << c.command;
    const Launch& launch = runner_.launches[0];
    EXPECT_EQ(launch.command, c.command);
    EXPECT_EQ(launch.windows_open, 0) << c.command;
    EXPECT_EQ(launch.left, 1) << c.command;
    EXPECT_EQ(launch.returned, 0) << c.command;
    EXPECT_TRUE(all_cells(launch.screen, c.cleared ? Cell{} : Cell{' ', 199})) << c.command;
    EXPECT_TRUE(launch.screen.cursor_visible()) << c.command;
    EXPECT_EQ(host_->returned, 1) << c.command;
    // The menu is drawn again with the bar on the item that was started.
    const Screen& again = host_->screens_at_keys.back();
    EXPECT_EQ(bar_item(again), c.item) << c.command;
    EXPECT_EQ(again.cell(2, 10), (Cell{201, 32})) << c.command;
  }
}

TEST_F(KvtwTest, ManyLaunchesLeaveTheWindowStackEmptyEachTime) {
  // Each tool's last screen stays until a key (x).
  start("3\rx\rx\rx\x1b[B\rx\x1b");
  EXPECT_EQ(shell_->run(), 0);
  ASSERT_EQ(runner_.launches.size(), 4u);
  for (const Launch& launch : runner_.launches) EXPECT_EQ(launch.windows_open, 0);
  EXPECT_EQ(runner_.launches[3].command, "Quenzia.EXE");
  EXPECT_EQ(shell_->toolkit().window_stack(1).save_start, 0);
  EXPECT_EQ(host_->left, 4);
  EXPECT_EQ(host_->returned, 4);
}

// After a tool, whether it failed or not, the user reads its screen and
// presses a key (here Enter, which would start the tool again if it reached
// the menu); the menu then comes back exactly as it was drawn before the
// launch.
TEST_F(KvtwTest, ToolKeepsItsScreenUntilAKey) {
  struct Case {
    const char* item;
    int status;
    bool terminal_keys;
    bool held;
    std::size_t asked;  // times the host was asked to hold the screen
  };
  const Case cases[] = {
      {"3", 1 << 8, true, true, 1},    // error stop
      {"4", 9, true, true, 1},         // killed by a signal
      {"1", 127 << 8, true, true, 1},  // the interpreter found no program
      {"5", 126 << 8, true, true, 1},  // ... or could not run it
      {"3", 0, true, true, 1},         // a run that went through: its results
      {"2", 0, true, true, 1},
      {"6", 1 << 8, true, false, 0},   // the command shell returns at once
      {"3", 1 << 8, false, false, 2},  // stream mode never waits
  };
  for (const Case& c : cases) {
    start(std::string(c.item) + "\r\r\x1b");
    host_->terminal_keys = c.terminal_keys;
    runner_.status = c.status;
    EXPECT_EQ(shell_->run(), 0);
    const std::string what = std::string("item ") + c.item + " status " + std::to_string(c.status);
    ASSERT_EQ(host_->held.size(), c.asked) << what;
    if (c.asked > 0) {
      EXPECT_EQ(host_->held[0].first, "Press a key to return to the menu") << what;
      EXPECT_EQ(host_->held[0].second, 1) << what;  // after the terminal came back
    }
    EXPECT_EQ(runner_.launches.size(), c.held ? 1u : 2u) << what;
    if (c.held) {
      ASSERT_EQ(host_->screens_at_keys.size(), 4u) << what;
      const Screen& before = host_->screens_at_keys[1];
      const Screen& again = host_->screens_at_keys[3];
      bool same = before.border() == again.border();
      for (int r = 1; r <= kScreenRows; ++r) {
        for (int col = 1; col <= kScreenColumns; ++col) {
          same = same && before.cell(r, col) == again.cell(r, col);
        }
      }
      EXPECT_TRUE(same) << what;
    }
  }
}

TEST_F(KvtwTest, ExitToMainEndsLikeEsc) {
  start("7\r");
  EXPECT_EQ(shell_->run(), 0);
  EXPECT_TRUE(runner_.launches.empty());
  EXPECT_TRUE(all_cells(screen(), Cell{}));
  EXPECT_EQ(screen().border(), 0);
}

TEST_F(KvtwTest, MarkerLineMustBeExactlyTheMarkerText) {
  struct Case {
    std::string marker;
    bool menu;
  };
  const Case cases[] = {
      {std::string(kMarkerText) + "\r\n", true},
      {std::string(kMarkerText), true},
      {std::string(kMarkerText) + "\r\nanything else\r\n", true},
      {std::string(kMarkerText) + " \r\n", false},
      {"kvtw-run\r\n", false},
      {" " + std::string(kMarkerText) + "\r\n", false},
      {std::string(kMarkerText) + "\n", true},  // as `echo KVTW-RUN > CHKLIST.KVT` writes it
      {std::string(kMarkerText) + "\n\r\n", true},
      {std::string(kMarkerText) + " \n", false},
      {"\r\n", false},
  };
  for (const Case& c : cases) {
    start("\x1b", c.marker);
    EXPECT_EQ(shell_->run(), c.menu ? 0 : kWrongMarker) << c.marker;
    EXPECT_EQ(host_->screens_at_keys.size(), c.menu ? 1u : 0u) << c.marker;
    if (c.menu) {
      EXPECT_TRUE(all_cells(screen(), Cell{})) << c.marker;
    } else {
      // Without the menu one line says why, on the cleared screen.
      EXPECT_EQ(screen().row_text(1) + " " + screen().row_text(2),
                "kvtw: the first line of the marker file C:\\CHKLIST.KVT is not KVTW-RUN: start "
                "the menu from the main menu, or with survey-menu")
          << c.marker;
      EXPECT_EQ(screen().row_text(3), "") << c.marker;
    }
  }
}

TEST_F(KvtwTest, MarkerFileNameIgnoresCase) {
  testing::write_bytes(dir_.path() / "chklist.kvt", std::string(kMarkerText));
  start("\x1b", std::nullopt);
  EXPECT_EQ(shell_->run(), 0);
  EXPECT_EQ(host_->screens_at_keys.size(), 1u);
}

TEST_F(KvtwTest, MissingOrEmptyMarkerFileIsReported) {
  struct Case {
    std::optional<std::string> marker;
    int error;
    std::string words;
  };
  const std::string path = (dir_.path() / "CHKLIST.KVT").string();
  const Case cases[] = {
      {std::nullopt, 53, "C:\\CHKLIST.KVT: no such file (" + path + ")"},
      {"", 62, "C:\\CHKLIST.KVT: the file ends before the data it should hold (" + path + ")"}};
  for (const Case& c : cases) {
    fs::remove(dir_.path() / "CHKLIST.KVT");
    start("\x1b", c.marker);
    EXPECT_EQ(shell_->run(), c.error);
    EXPECT_EQ(screen().row_text(1), "kvtw: reading the marker file C:\\CHKLIST.KVT");
    EXPECT_EQ(screen().row_text(3).rfind("Error " + std::to_string(c.error) + "  at pgm-ctr: ", 0),
              0u)
        << screen().row_text(3);
    std::string words;  // broken after a blank to fit 80 columns
    for (int row = 4; row <= 6; ++row) {
      const std::string text = screen().row_text(row);
      EXPECT_NE(text.size(), 80u) << "row " << row << " ran to the edge: " << text;
      if (!text.empty()) words += (words.empty() ? "" : " ") + text;
    }
    EXPECT_EQ(words, c.words);
    EXPECT_TRUE(host_->screens_at_keys.empty());
  }
}

TEST_F(KvtwTest, NoCommandInterpreterIsReportedAfterTheTerminalComesBack) {
  start("4\r");
  runner_.fail = true;
  EXPECT_EQ(shell_->run(), 53);
  EXPECT_EQ(host_->left, 1);
  EXPECT_EQ(host_->returned, 1);
  EXPECT_EQ(screen().row_text(1), "kvtw: starting the command interpreter");
  EXPECT_EQ(screen().row_text(3).rfind("Error 53  at pgm-ctr: ", 0), 0u);
  EXPECT_EQ(screen().row_text(4), "no command interpreter could be started");
}

TEST_F(KvtwTest, EndOfKeysIsReported) {
  start("2");
  EXPECT_EQ(shell_->run(), 62);
  EXPECT_EQ(screen().row_text(1), "kvtw: reading a key");
  EXPECT_EQ(screen().row_text(4), "the keys ran out: the input ended before the answer");
}

}  // namespace
}  // namespace survey
