#include "tests/support/tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace survey::testing {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(25);

struct CommandResult {
  int status = -1;  // the wait status
  std::string output;
};

// This process's environment less the settings named in `drop`.
std::vector<std::string> environment_without(const std::vector<std::string>& drop) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool dropped = false;
    for (const std::string& name : drop) {
      if (text.starts_with(name + "=")) dropped = true;
    }
    if (!dropped) environment.push_back(text);
  }
  return environment;
}

// The char* array an exec call takes, pointing into `texts`.
std::vector<char*> exec_array(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A test run inside tmux must not talk to that tmux.
const std::vector<std::string> kOuterTmux = {"TMUX", "TMUX_PANE"};

// Runs argv (looked up along PATH) with its standard output and error
// collected; the environment is this process's less `drop`.
CommandResult run_command(const std::vector<std::string>& argv,
                          const std::vector<std::string>& drop) {
  std::vector<std::string> environment = environment_without(drop);
  const std::vector<char*> env_pointers = exec_array(environment);
  std::vector<std::string> args = argv;
  const std::vector<char*> arg_pointers = exec_array(args);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
    ::execvpe(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    std::fprintf(stderr, "cannot run %s: %s\n", arg_pointers[0], std::strerror(errno));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  CommandResult result;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(pipe_fds[0]);
  while (::waitpid(child, &result.status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

// The length of the UTF-8 sequence that starts with `lead`.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Applies one SGR sequence's parameters to the pen.
void apply_sgr(std::string_view parameters, TerminalCell& pen) {
  std::vector<int> values;
  std::size_t start = 0;
  while (start <= parameters.size()) {
    std::size_t end = parameters.find_first_of(";:", start);
    if (end == std::string_view::npos) end = parameters.size();
    const std::string_view field = parameters.substr(start, end - start);
    values.push_back(field.empty() ? 0 : std::atoi(std::string(field).c_str()));
    start = end + 1;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) {
      pen = TerminalCell{};
    } else if (v == 1) {
      pen.bold = true;
    } else if (v == 22) {
      pen.bold = false;
    } else if (v == 5) {
      pen.blink = true;
    } else if (v == 25) {
      pen.blink = false;
    } else if (v == 7) {
      pen.reverse = true;
    } else if (v == 27) {
      pen.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen.foreground = v - 30;
    } else if (v == 39) {
      pen.foreground = -1;
    } else if (v >= 40 && v <= 47) {
      pen.background = v - 40;
    } else if (v == 49) {
      pen.background = -1;
    } else if (v >= 90 && v <= 97) {
      pen.foreground = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      pen.background = v - 100 + 8;
    } else if ((v == 38 || v == 48) && i + 1 < values.size()) {
      int colour = -1;
      if (values[i + 1] == 5 && i + 2 < values.size()) {
        colour = values[i + 2];
        i += 2;
      } else if (values[i + 1] == 2 && i + 4 < values.size()) {
        colour = 1000 + (values[i + 2] << 16 | values[i + 3] << 8 | values[i + 4]);
        i += 4;
      }
      (v == 38 ? pen.foreground : pen.background) = colour;
    }
  }
}

// Starts the process that ends the tmux server, and removes its socket and
// `config`, once `lifeline` reads end of file: when the test closes its end,
// or when the test process dies in any way (a crash, a time-out's kill), so
// that no server with its programs outlives the test. It runs in a session
// of its own, out of reach of signals meant for the test's process group.
pid_t start_watchdog(int lifeline, const std::string& socket_name, const std::string& socket_path,
                     const std::filesystem::path& config) {
  std::vector<std::string> args = {"tmux", "-L", socket_name, "kill-server"};
  const std::vector<char*> arg_pointers = exec_array(args);
  std::vector<std::string> environment = environment_without(kOuterTmux);
  const std::vector<char*> env_pointers = exec_array(environment);
  const std::string config_path = config.string();

  const pid_t watchdog = ::fork();
  if (watchdog < 0) throw std::runtime_error("fork failed");
  if (watchdog != 0) return watchdog;
  ::setsid();
  const int null_fd = ::open("/dev/null", O_RDWR);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null_fd, fd);
  for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
    if (fd != lifeline) ::close(fd);
  }
  char byte;
  while (::read(lifeline, &byte, 1) != 0) {
    if (errno != EINTR) break;
  }
  const pid_t killer = ::fork();
  if (killer == 0) {
    ::execvpe(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
  int status = 0;
  if (killer > 0) ::waitpid(killer, &status, 0);
  ::unlink(socket_path.c_str());
  ::unlink(config_path.c_str());
  ::_exit(0);
}

}  // namespace

PaneSnapshot parse_pane_capture(std::string_view captured, int rows, int columns) {
  PaneSnapshot snapshot;
  TerminalCell pen;
  std::size_t at = 0;
  for (int row = 0; row < rows; ++row) {
    std::vector<TerminalCell> cells;
    while (at < captured.size() && captured[at] != '\n') {
      const unsigned char c = static_cast<unsigned char>(captured[at]);
      if (c == 0x1B && at + 1 < captured.size() && captured[at + 1] == '[') {
        std::size_t end = at + 2;
        while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E)) ++end;
        if (end < captured.size() && captured[end] == 'm') {
          apply_sgr(captured.substr(at + 2, end - at - 2), pen);
        }
        at = end + 1;
      } else if (c == 0x1B && at + 1 < captured.size() && captured[at + 1] == ']') {
        // An operating system command (a hyperlink): up to BEL or ESC \.
        std::size_t end = at + 2;
        while (end < captured.size() && captured[end] != '\a' &&
               !(captured[end] == 0x1B && end + 1 < captured.size() && captured[end + 1] == '\\')) {
          ++end;
        }
        at = end + (end < captured.size() && captured[end] == '\a' ? 1 : 2);
      } else if (c == 0x1B) {
        at += 2;
      } else {
        const std::size_t length = utf8_length(c);
        TerminalCell cell = pen;
        cell.text = std::string(captured.substr(at, length));
        cells.push_back(std::move(cell));
        at += length;
      }
    }
    if (at < captured.size()) ++at;  // the line's end
    while (static_cast<int>(cells.size()) < columns) {
      TerminalCell blank = pen;
      blank.text = " ";
      cells.push_back(blank);
    }
    cells.resize(static_cast<std::size_t>(columns));
    snapshot.cells.push_back(std::move(cells));
  }
  return snapshot;
}

std::string PaneSnapshot::text_at(int row, int column, int length) const {
  std::string out;
  const int columns = static_cast<int>(cells.at(static_cast<std::size_t>(row - 1)).size());
  for (int c = std::max(column, 1); c < column + length && c <= columns; ++c) {
    out += cell(row, c).text;
  }
  return out;
}

std::string PaneSnapshot::row_text(int row) const {
  std::string text = text_at(row, 1, static_cast<int>(cells.at(row - 1).size()));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

const TerminalCell& PaneSnapshot::cell(int row, int column) const {
  return cells.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
}

int PaneSnapshot::find_row(std::string_view text) const {
  for (int row = 1; row <= rows(); ++row) {
    if (row_text(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

std::string PaneSnapshot::dump() const {
  std::ostringstream out;
  for (int row = 1; row <= rows(); ++row) {
    out << (row < 10 ? " " : "") << row << " |" << row_text(row) << "\n";
  }
  out << "cursor at row " << cursor_row << ", column " << cursor_column << "\n";
  return out.str();
}

bool TmuxSession::available() {
  try {
    const int status = run_command({"tmux", "-V"}, {}).status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  } catch (const std::runtime_error&) {
    return false;
  }
}

TmuxSession::TmuxSession(const std::vector<std::string>& argv, const Options& options)
    : options_(options) {
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  socket_ = "survey-test-" + std::to_string(::getpid()) + "-" + std::to_string(stamp);
  config_ = std::filesystem::temp_directory_path() / (socket_ + ".conf");
  {
    // Read when the server starts, so it holds before the program runs: the
    // pane outlives its program, and no status line takes a row.
    std::ofstream config(config_);
    config << "set -g remain-on-exit on\n"
              "set -g status off\n"
              "set -g history-limit 1000\n";
    if (!config) throw std::runtime_error("cannot write " + config_.string());
  }
  std::vector<std::string> command = {"-f",          config_.string(),
                                      "new-session", "-d",
                                      "-s",          "test",
                                      "-x",          std::to_string(options.columns),
                                      "-y",          std::to_string(options.rows)};
  if (!options.directory.empty()) {
    command.push_back("-c");
    command.push_back(options.directory.string());
  }
  // Through env, so that tmux always gets the program as arguments of its
  // own (a single argument would be read as shell text) and the settings
  // reach it whatever the server's environment holds.
  command.push_back("/usr/bin/env");
  for (const auto& [name, value] : options.environment) command.push_back(name + "=" + value);
  for (const std::string& arg : argv) command.push_back(arg);
  int lifeline[2];
  if (::pipe2(lifeline, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  lifeline_ = lifeline[1];
  try {
    tmux(command);
    std::string socket_path = tmux({"display-message", "-p", "#{socket_path}"});
    while (!socket_path.empty() && socket_path.back() == '\n') socket_path.pop_back();
    watchdog_ = start_watchdog(lifeline[0], socket_, socket_path, config_);
  } catch (...) {
    ::close(lifeline[0]);
    ::close(lifeline_);
    tmux({"kill-server"}, false);
    std::error_code ignored;
    std::filesystem::remove(config_, ignored);
    throw;
  }
  ::close(lifeline[0]);
}

TmuxSession::~TmuxSession() {
  // The watchdog ends the server; wait until it has.
  ::close(lifeline_);
  int status = 0;
  while (::waitpid(watchdog_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments, bool must_succeed) const {
  std::vector<std::string> argv = {"tmux", "-L", socket_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const CommandResult result = run_command(argv, kOuterTmux);
  if (must_succeed && !(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)) {
    std::string text;
    for (const std::string& arg : argv) text += arg + " ";
    throw std::runtime_error("tmux failed: " + text + "\n" + result.output);
  }
  return result.output;
}

void TmuxSession::type(std::string_view text) {
  if (text.empty()) return;
  std::string keys(text);
  // An argument ending in ";" would end the tmux command instead.
  if (keys.ends_with(';')) keys.insert(keys.size() - 1, "\\");
  tmux({"send-keys", "-t", "test", "-l", keys});
}

void TmuxSession::press(std::string_view key) {
  tmux({"send-keys", "-t", "test", std::string(key)});
}

std::string TmuxSession::pane_format(std::string_view format) const {
  std::string out = tmux({"display-message", "-p", "-t", "test", std::string(format)});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

PaneSnapshot TmuxSession::snapshot() const {
  // One tmux command queue for the cells and the cursor, so both are of the
  // same moment.
  const std::string out = tmux({"capture-pane", "-p", "-e", "-N", "-t", "test", ";",
                                "display-message", "-p", "-t", "test", "#{cursor_y} #{cursor_x}"});
  PaneSnapshot snapshot = parse_pane_capture(out, options_.rows, options_.columns);
  // The cursor line follows the rows.
  std::size_t at = 0;
  for (int row = 0; row < options_.rows && at != std::string::npos; ++row) {
    at = out.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at != std::string::npos) {
    int y = 0;
    int x = 0;
    if (std::sscanf(out.c_str() + at, "%d %d", &y, &x) == 2) {
      snapshot.cursor_row = y + 1;
      snapshot.cursor_column = x + 1;
    }
  }
  return snapshot;
}

::testing::AssertionResult TmuxSession::wait_until(
    const std::function<bool(const PaneSnapshot&)>& condition, std::string_view what,
    PaneSnapshot* passed, int timeout_ms) const {
  const int limit = timeout(timeout_ms);
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit);
  PaneSnapshot last;
  while (true) {
    last = snapshot();
    if (condition(last)) {
      if (passed != nullptr) *passed = std::move(last);
      return ::testing::AssertionSuccess();
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  const std::string dead =
      pane_format("#{pane_dead}") == "1"
          ? " (the program has ended, status " + pane_format("#{pane_dead_status}") + ")"
          : "";
  return ::testing::AssertionFailure() << "timed out after " << limit << " ms waiting for " << what
                                       << dead << "; the screen was:\n"
                                       << last.dump();
}

::testing::AssertionResult TmuxSession::wait_for_text(std::string_view text, PaneSnapshot* passed,
                                                      int timeout_ms) const {
  return wait_until([&](const PaneSnapshot& s) { return s.contains(text); },
                    "\"" + std::string(text) + "\" on the screen", passed, timeout_ms);
}

::testing::AssertionResult TmuxSession::wait_for_prompt(std::string_view prompt,
                                                        PaneSnapshot* passed,
                                                        int timeout_ms) const {
  return wait_until(
      [&](const PaneSnapshot& s) {
        if (s.cursor_row < 1 || s.cursor_row > s.rows()) return false;
        const std::string before = s.text_at(s.cursor_row, 1, s.cursor_column - 1);
        const std::string row = s.row_text(s.cursor_row);
        std::string trimmed_before = before;
        while (!trimmed_before.empty() && trimmed_before.back() == ' ') trimmed_before.pop_back();
        return before.ends_with(prompt) && row == trimmed_before;
      },
      "the prompt \"" + std::string(prompt) + "\" with the cursor after it", passed, timeout_ms);
}

}  // namespace survey::testing
