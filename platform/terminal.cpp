#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "platform/cp437.h"

namespace survey {

// ---------------------------------------------------------------------------
// The host console: the tty, the signals, the key bytes.

namespace {

// What the signal handlers need. A handler can reach nothing but static
// storage, so this is the one piece of process-wide state of the console,
// and open_host_console allows one console at a time.
struct SignalShared {
  volatile sig_atomic_t open = 0;       // a HostConsole exists
  volatile sig_atomic_t raw = 0;        // the tty is in the console's modes
  volatile sig_atomic_t resized = 0;    // SIGWINCH came
  volatile sig_atomic_t resumed = 0;    // the job went on after a stop
  volatile sig_atomic_t leave_row = 0;  // 0: output is not a terminal
  int tty_fd = -1;
  termios normal{};
  termios console{};
  int wake_write = -1;
  struct sigaction previous[NSIG] {};
};
SignalShared g_shared;

void write_all(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // Output left non-blocking by whoever started the tool: wait for room.
        pollfd out{fd, POLLOUT, 0};
        ::poll(&out, 1, -1);
        continue;
      }
      return;  // a screen that cannot be written to is not the tool's failure
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe: the attributes reset, the cursor shown below the
// screen, the tty's own modes back.
void hand_back_tty() {
  if (g_shared.leave_row > 0) {
    char buffer[32];
    write_all(STDOUT_FILENO, buffer, format_leave(buffer, g_shared.leave_row));
  }
  if (g_shared.tty_fd >= 0) ::tcsetattr(g_shared.tty_fd, TCSANOW, &g_shared.normal);
  g_shared.raw = 0;
}

void take_tty() {
  if (g_shared.tty_fd >= 0) ::tcsetattr(g_shared.tty_fd, TCSANOW, &g_shared.console);
  g_shared.raw = 1;
}

void wake_up() {
  if (g_shared.wake_write >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(g_shared.wake_write, &byte, 1);
  }
}

// The job goes on after a stop: the console's modes again, and the main
// flow told to repaint the whole screen.
void take_tty_after_stop() {
  take_tty();
  g_shared.resumed = 1;
  wake_up();
}

bool is_fault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
         signal == SIGSYS;
}

// A signal that ends the process: the terminal back as it was, then the
// action the signal had before (the default, or a sanitizer's report). A
// fault raised by the hardware repeats when the handler returns.
void on_ending_signal(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (g_shared.raw) hand_back_tty();
  ::sigaction(signal, &g_shared.previous[signal], nullptr);
  if (!(is_fault(signal) && info != nullptr && info->si_code > 0)) ::raise(signal);
  errno = saved_errno;
}

void install(int signal, void (*handler)(int, siginfo_t*, void*));

// Ctrl-Z: the tty back to the shell, stop; on going on, the console's modes
// again and the whole screen redrawn.
void on_suspend(int, siginfo_t*, void*) {
  const int saved_errno = errno;
  const bool had_tty = g_shared.raw;
  if (had_tty) hand_back_tty();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t suspend;
  sigemptyset(&suspend);
  sigaddset(&suspend, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
  ::raise(SIGTSTP);
  // Going on here after SIGCONT.
  install(SIGTSTP, on_suspend);
  if (had_tty) take_tty_after_stop();
  errno = saved_errno;
}

// Going on after a stop the console did not see coming (SIGSTOP).
void on_continue(int, siginfo_t*, void*) {
  const int saved_errno = errno;
  if (g_shared.raw) take_tty_after_stop();
  errno = saved_errno;
}

void on_resize(int, siginfo_t*, void*) {
  const int saved_errno = errno;
  g_shared.resized = 1;
  wake_up();
  errno = saved_errno;
}

void install(int signal, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

// Every signal whose default action ends the process.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// The signals that end a run are caught with a screen or not: one that
// comes while a record is being written then takes effect when the write is
// done. Left to its default action, the kernel would end the run at once,
// between the two pages of a record that straddles a page boundary, and
// leave part of that record in the file. Ctrl-Z and a resize are caught only
// for a terminal, whose modes and screen they concern.
void install_handlers(bool terminal) {
  for (int signal : kEndingSignals) {
    ::sigaction(signal, nullptr, &g_shared.previous[signal]);
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if (g_shared.previous[signal].sa_handler == SIG_IGN) continue;
    install(signal, on_ending_signal);
  }
  for (int signal : kJobSignals) ::sigaction(signal, nullptr, &g_shared.previous[signal]);
  if (!terminal) return;
  install(SIGTSTP, on_suspend);
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);
}

void remove_handlers() {
  for (int signal : kEndingSignals) ::sigaction(signal, &g_shared.previous[signal], nullptr);
  for (int signal : kJobSignals) ::sigaction(signal, &g_shared.previous[signal], nullptr);
}

// Standard input, one byte per read: a child program started by the menu
// shell reads the same input, so nothing may be read ahead of the key the
// tool asked for. While waiting, a signal's wake-up byte runs `on_wake`.
class InputBytes : public ByteSource {
 public:
  InputBytes(int follow_ms, int wake_fd, std::function<void()> on_wake)
      : follow_ms_(follow_ms), wake_fd_(wake_fd), on_wake_(std::move(on_wake)) {}

  std::optional<std::uint8_t> next() override { return read_byte(-1); }
  std::optional<std::uint8_t> follow() override { return read_byte(follow_ms_); }
  bool ready() override {
    if (at_end_) return true;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, 0) > 0;
  }

 private:
  std::optional<std::uint8_t> read_byte(int timeout_ms) {
    const auto start = std::chrono::steady_clock::now();
    while (!at_end_) {
      int wait = -1;
      if (timeout_ms >= 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        wait = timeout_ms - static_cast<int>(spent.count());
        if (wait < 0) wait = 0;
      }
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      const int ready = ::poll(fds, wake_fd_ >= 0 ? 2 : 1, wait);
      if (ready < 0) {
        if (errno == EINTR) continue;
        at_end_ = true;
        break;
      }
      if (ready == 0) return std::nullopt;  // no further byte in time
      if (wake_fd_ >= 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (::read(wake_fd_, drain, sizeof drain) > 0) {
        }
        if (on_wake_) on_wake_();
      }
      if (fds[0].revents != 0) {
        std::uint8_t byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        at_end_ = true;  // end of the input, or a terminal that hung up
      }
    }
    return std::nullopt;
  }

  int follow_ms_;
  int wake_fd_;
  std::function<void()> on_wake_;
  bool at_end_ = false;
};

void write_to_stdout(void*, std::string_view bytes) {
  write_all(STDOUT_FILENO, bytes.data(), bytes.size());
}

// Terminal output: each present draws what changed; signals' news (a new
// window size, a resumed job) repaint everything.
class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(TopBit top_bit) : renderer_(top_bit) {}

  void bell() override { bells_ += '\a'; }
  void present(const Screen& screen) override {
    last_ = screen;
    refresh();
    last_draw_ = std::chrono::steady_clock::now();
  }
  // A listing that runs for a while (thousands of observations) is shown
  // as it grows, at most every 40 ms so that scrolling does not flood the
  // terminal; the next present shows the final state in any case.
  void row_ended(const Screen& screen) override {
    if (std::chrono::steady_clock::now() - last_draw_ >= std::chrono::milliseconds(40))
      present(screen);
  }

  // Redraws the last screen if a signal asked for it.
  void refresh() {
    if (!last_) return;
    if (g_shared.resized || g_shared.resumed) {
      g_shared.resized = 0;
      g_shared.resumed = 0;
      renderer_.invalidate();
    }
    int rows = kScreenRows;
    int columns = kScreenColumns;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows = size.ws_row;
      columns = size.ws_col;
    }
    if (rows != rows_ || columns != columns_) renderer_.invalidate();
    std::string bytes;
    if (rows_ == 0) {
      // The first frame: what the terminal showed goes up into its
      // scrollback rather than being wiped out.
      bytes.assign(static_cast<std::size_t>(rows) * 2, '\n');
      for (std::size_t i = 0; i < bytes.size(); i += 2) bytes[i] = '\r';
    }
    rows_ = rows;
    columns_ = columns;
    bytes += renderer_.draw(*last_, rows, columns);
    bytes += bells_;
    bells_.clear();
    g_shared.leave_row = renderer_.leave_row();
    write_all(STDOUT_FILENO, bytes.data(), bytes.size());
  }

  void repaint_later() { renderer_.invalidate(); }

  // A line on the terminal's bottom row in its default colours, the rest of
  // the row blanked; whatever else the terminal shows stays.
  void write_bottom_line(std::string_view cp437) {
    int rows = kScreenRows;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) rows = size.ws_row;
    const std::string bytes =
        "\x1b[0m\x1b[" + std::to_string(rows) + ";1H\x1b[2K" + cp437_to_utf8(cp437);
    write_all(STDOUT_FILENO, bytes.data(), bytes.size());
  }

  // The terminal handed back below the screen (nothing when nothing was
  // drawn: the cursor stays where the shell left it).
  void leave() {
    if (rows_ == 0) return;
    const std::string bytes = renderer_.leave();
    write_all(STDOUT_FILENO, bytes.data(), bytes.size());
  }

 private:
  TerminalRenderer renderer_;
  std::optional<Screen> last_;
  std::string bells_;
  std::chrono::steady_clock::time_point last_draw_{};
  int rows_ = 0;
  int columns_ = 0;
};

TopBit top_bit_setting(const SettingLookup& settings) {
  if (settings("SURVEY_BLINK") == "bright") return TopBit::bright_background;
  return TopBit::blink;
}

bool terminal_output(const SettingLookup& settings) {
  if (!::isatty(STDOUT_FILENO)) return false;
  return settings("TERM") != "dumb";
}

// The console's tty modes: keys one at a time without echo, Enter as CR,
// no flow control (Ctrl-S and Ctrl-Q are keys); Ctrl-C, Ctrl-Z and the quit
// key (Ctrl-backslash) keep their signals. Output processing stays as it was.
termios console_modes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// Escape sequences arrive in one piece from a terminal; 50 ms without the
// next byte means Esc was pressed alone.
constexpr int kEscapeWaitMs = 50;

class HostConsoleImpl : public HostConsole {
 public:
  explicit HostConsoleImpl(const SettingLookup& settings) {
    if (g_shared.open) throw std::logic_error("a host console is already open");
    const bool input_terminal = ::isatty(STDIN_FILENO) != 0;
    const bool output_terminal = terminal_output(settings);
    // The tty whose modes change: the keyboard's, else the screen's (so that
    // keys typed at it do not echo into the drawn screen).
    const int tty = input_terminal ? STDIN_FILENO : output_terminal ? STDOUT_FILENO : -1;
    if (tty >= 0 && ::tcgetattr(tty, &g_shared.normal) != 0) throw_errno("tcgetattr");
    int wake[2] = {-1, -1};
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw_errno("pipe2");
    wake_read_ = wake[0];
    g_shared.wake_write = wake[1];
    g_shared.tty_fd = tty;
    input_terminal_ = input_terminal;
    g_shared.console = console_modes(g_shared.normal);
    g_shared.resized = 0;
    g_shared.resumed = 0;
    g_shared.leave_row = 0;
    g_shared.open = 1;
    if (output_terminal) {
      auto display = std::make_unique<TerminalDisplay>(top_bit_setting(settings));
      terminal_ = display.get();
      display_ = std::move(display);
    } else {
      display_ = make_stream_display(&write_to_stdout, nullptr);
    }
    bytes_ = std::make_unique<InputBytes>(input_terminal ? kEscapeWaitMs : -1, wake_read_,
                                          [this] { on_wake(); });
    keys_ = std::make_unique<KeyDecoder>(*bytes_);
    install_handlers(tty >= 0 || output_terminal);
    if (tty >= 0) take_tty();
  }

  ~HostConsoleImpl() override {
    if (g_shared.raw) {
      if (terminal_ != nullptr) terminal_->leave();
      if (g_shared.tty_fd >= 0) ::tcsetattr(g_shared.tty_fd, TCSADRAIN, &g_shared.normal);
      g_shared.raw = 0;
    }
    g_shared.leave_row = 0;
    remove_handlers();
    ::close(g_shared.wake_write);
    ::close(wake_read_);
    g_shared.wake_write = -1;
    g_shared.tty_fd = -1;
    g_shared.open = 0;
  }

  Display& display() override { return *display_; }
  KeySource& keys() override { return *keys_; }

  void leave_for_child() override {
    if (!g_shared.raw) return;
    if (terminal_ != nullptr) terminal_->leave();
    g_shared.leave_row = 0;
    if (g_shared.tty_fd >= 0) ::tcsetattr(g_shared.tty_fd, TCSADRAIN, &g_shared.normal);
    g_shared.raw = 0;
  }

  void return_from_child() override {
    if (g_shared.raw) return;
    take_tty();
    if (terminal_ != nullptr) terminal_->repaint_later();
  }

  bool hold_child_screen(std::string_view line) override {
    if (terminal_ == nullptr || !input_terminal_) return false;
    terminal_->write_bottom_line(line);
    return true;
  }

  bool is_terminal() const override { return terminal_ != nullptr; }

 private:
  [[noreturn]] static void throw_errno(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
  }

  void on_wake() {
    if (terminal_ != nullptr) terminal_->refresh();
  }

  std::unique_ptr<Display> display_;
  TerminalDisplay* terminal_ = nullptr;
  std::unique_ptr<InputBytes> bytes_;
  std::unique_ptr<KeyDecoder> keys_;
  int wake_read_ = -1;
  bool input_terminal_ = false;
};

}  // namespace

bool standard_input_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }

std::unique_ptr<HostConsole> open_host_console(const SettingLookup& settings) {
  return std::make_unique<HostConsoleImpl>(settings);
}

}  // namespace survey
