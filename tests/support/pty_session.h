// Terminal tests: a virtual terminal (libvterm) that takes the bytes a
// program writes and holds the cells, colours and cursor a real terminal
// would show, and a PtySession that runs a program in a pseudo-terminal of
// 80 x 25 (or another size) in front of such a terminal: send keys, wait for
// a text on a row, read cells back, wait for the program's end and compare
// the tty's modes before and after. Failures to start are thrown as
// std::runtime_error; waits return false (or nothing) on time-out.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace survey::testing {

// A cell as the terminal shows it. Colours are palette indexes (0-15), or -1
// for the terminal's default colour.
struct TerminalCell {
  std::string text;  // the glyph as UTF-8 ("" for an empty cell)
  int foreground = -1;
  int background = -1;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

class VirtualTerminal {
 public:
  VirtualTerminal(int rows = 25, int columns = 80);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);

  // Rows and columns count from 1.
  std::string row_text(int row) const;  // UTF-8, trailing blanks removed
  TerminalCell cell(int row, int column) const;
  std::pair<int, int> cursor() const;  // row, column
  // The attributes the next printed character would get.
  TerminalCell pen() const;
  bool cursor_visible() const { return cursor_visible_; }
  int bells() const { return bells_; }
  // The program switched to the alternate screen at some time.
  bool alternate_screen_used() const { return alternate_screen_used_; }
  // Lines scrolled off the top (into the scrollback), oldest first.
  const std::vector<std::string>& scrollback() const { return scrollback_; }
  // Where replies of the terminal (to a status query) go.
  void on_reply(std::function<void(std::string_view)> reply) { reply_ = std::move(reply); }

 private:
  static int on_settermprop(VTermProp prop, VTermValue* value, void* self);
  static int on_bell(void* self);
  static int on_pushline(int columns, const VTermScreenCell* cells, void* self);
  static void on_output(const char* bytes, std::size_t length, void* self);
  static std::string cell_text(const VTermScreenCell& cell);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
  bool alternate_screen_used_ = false;
  int bells_ = 0;
  std::vector<std::string> scrollback_;
  std::function<void(std::string_view)> reply_;
};

class PtySession {
 public:
  struct Options {
    int rows = 25;
    int columns = 80;
    std::filesystem::path directory;  // empty: the current directory
    // Settings added to (or, with an empty value, removed from) the environment.
    std::vector<std::pair<std::string, std::string>> environment;
  };

  // Starts argv[0] (a path) with the arguments; TERM is xterm-256color.
  explicit PtySession(const std::vector<std::string>& argv, const Options& options);
  explicit PtySession(const std::vector<std::string>& argv) : PtySession(argv, Options{}) {}
  // A program still running is killed.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(std::string_view bytes);
  // Reads what the program writes for `ms` milliseconds.
  void pump(int ms);
  // Reads until `condition` holds, or `timeout_ms` has passed.
  bool wait_until(const std::function<bool()>& condition, int timeout_ms = 10000);
  // Until `row` holds `text` somewhere.
  bool wait_for_text(int row, std::string_view text, int timeout_ms = 10000);
  // Until `text` is somewhere on the screen.
  bool wait_for_screen_text(std::string_view text, int timeout_ms = 10000);

  const VirtualTerminal& terminal() const { return terminal_; }
  std::string row_text(int row) const { return terminal_.row_text(row); }
  TerminalCell cell(int row, int column) const { return terminal_.cell(row, column); }
  std::pair<int, int> cursor() const { return terminal_.cursor(); }
  // The whole screen, one row per line (for failure messages).
  std::string screen_dump() const;
  // Every byte the program wrote.
  const std::string& output() const { return output_; }

  // The modes of the program's tty as they are now.
  termios tty_modes() const;
  // The modes the tty had when it was made, before the program started: what
  // a program must leave behind (read once it runs, they may already be its own).
  const termios& initial_tty_modes() const { return initial_modes_; }
  // A new window size (the program gets SIGWINCH).
  void resize(int rows, int columns);
  pid_t pid() const { return pid_; }
  void signal(int number);
  // The wait status once the program has ended, or nothing on time-out.
  std::optional<int> wait_exit(int timeout_ms = 10000);

 private:
  bool read_some(int wait_ms);

  VirtualTerminal terminal_;
  int master_ = -1;
  int slave_ = -1;
  termios initial_modes_{};
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string output_;
};

// A built program of the suite: bin_dir() and the program's name.
std::filesystem::path program_path(std::string_view program);

// The modes a test compares before and after a program (flags and control
// characters; the speed is left out).
bool same_tty_modes(const termios& a, const termios& b);
std::string describe_tty_modes(const termios& modes);

}  // namespace survey::testing
