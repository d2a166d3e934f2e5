// Terminal tests through tmux, a real terminal emulator: a TmuxSession runs
// a program in a detached session of 80 x 25 (or another size) on a tmux
// server of its own (its own -L socket name, so tests never share a server),
// types keys into it, reads the pane back (text, cells with colours, the
// cursor, the pane's modes) and waits until a text or a condition shows.
// The status line is off, so the pane is the whole window; the pane stays
// after its program has ended, so its last screen can be read. (The exit
// status is not offered: tmux 3.3 now and then leaves a pane's ended program
// unreaped; a test that needs the status has a shell in the pane print it.) Waits poll the pane and
// never rely on a fixed sleep: on time-out they fail with what was waited for and the screen as it
// was. A tmux that cannot start the session is a std::runtime_error; the destructor ends the
// server.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/pty_session.h"

namespace survey::testing {

// One capture of the pane. Rows and columns count from 1; a row's text is
// UTF-8 with its trailing blanks removed.
struct PaneSnapshot {
  std::vector<std::vector<TerminalCell>> cells;  // [row - 1][column - 1]
  int cursor_row = 1;
  int cursor_column = 1;

  int rows() const { return static_cast<int>(cells.size()); }
  std::string row_text(int row) const;
  // `length` cells of `row` from `column` (fewer past the end), blanks kept.
  std::string text_at(int row, int column, int length) const;
  const TerminalCell& cell(int row, int column) const;
  // The first row holding `text`, or 0.
  int find_row(std::string_view text) const;
  bool contains(std::string_view text) const { return find_row(text) != 0; }
  // Every row, numbered, and where the cursor is (for failure messages).
  std::string dump() const;
};

// Parses `capture-pane -p -e -N` output (SGR colours carried from cell to
// cell and row to row) into cells.
PaneSnapshot parse_pane_capture(std::string_view captured, int rows, int columns);

class TmuxSession {
 public:
  struct Options {
    int rows = 25;
    int columns = 80;
    std::filesystem::path directory;  // empty: the current directory
    // Settings added to the program's environment.
    std::vector<std::pair<std::string, std::string>> environment;
    // How long a wait may take before it fails.
    int timeout_ms = 20000;
  };

  // True when a tmux program can be run.
  static bool available();

  // Starts argv (argv[0] a path) in a new detached session.
  TmuxSession(const std::vector<std::string>& argv, const Options& options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys as typed: every character literally.
  void type(std::string_view text);
  // A key by its tmux name: "Enter", "Escape", "Up", "Down", "F1" ...
  void press(std::string_view key);

  PaneSnapshot snapshot() const;
  // A pane format variable ("#{cursor_flag}", "#{alternate_on}" ...).
  std::string pane_format(std::string_view format) const;

  // Polls the pane until `condition` holds of a snapshot; the snapshot that
  // passed is left in `*passed` when given. Fails, naming `what` and showing
  // the last screen, when the time-out passes first.
  ::testing::AssertionResult wait_until(const std::function<bool(const PaneSnapshot&)>& condition,
                                        std::string_view what, PaneSnapshot* passed = nullptr,
                                        int timeout_ms = -1) const;
  // Until `text` is somewhere on the screen.
  ::testing::AssertionResult wait_for_text(std::string_view text, PaneSnapshot* passed = nullptr,
                                           int timeout_ms = -1) const;
  // Until the cursor stands right after `prompt` at the end of its row's
  // text: the program is waiting for an answer to it.
  ::testing::AssertionResult wait_for_prompt(std::string_view prompt,
                                             PaneSnapshot* passed = nullptr,
                                             int timeout_ms = -1) const;
  const std::string& socket_name() const { return socket_; }

 private:
  std::string tmux(const std::vector<std::string>& arguments, bool must_succeed = true) const;
  int timeout(int timeout_ms) const { return timeout_ms < 0 ? options_.timeout_ms : timeout_ms; }

  Options options_;
  std::string socket_;
  std::filesystem::path config_;
  int lifeline_ = -1;  // closed, it tells the watchdog to end the server
  pid_t watchdog_ = -1;
};

}  // namespace survey::testing
