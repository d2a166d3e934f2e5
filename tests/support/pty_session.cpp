#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "tests/support/test_tool.h"

namespace survey::testing {

namespace {

void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

int colour_index(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  // An RGB colour is not something the console ever sends.
  return 1000 + (colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue);
}

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VirtualTerminal::on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = {
      nullptr,  // damage
      nullptr,  // moverect
      nullptr,  // movecursor
      &VirtualTerminal::on_settermprop,
      &VirtualTerminal::on_bell,
      nullptr,  // resize
      &VirtualTerminal::on_pushline,
      nullptr,  // sb_popline
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() { vterm_free(vt_); }

void VirtualTerminal::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VirtualTerminal::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

std::string VirtualTerminal::cell_text(const VTermScreenCell& cell) {
  std::string text;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    append_utf8(text, cell.chars[i]);
  }
  return text;
}

std::string VirtualTerminal::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    const std::string glyph = cell_text(cell);
    text += glyph.empty() ? " " : glyph;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TerminalCell VirtualTerminal::cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  TerminalCell out;
  out.text = cell_text(cell);
  out.foreground = colour_index(cell.fg, true);
  out.background = colour_index(cell.bg, false);
  out.blink = cell.attrs.blink != 0;
  out.bold = cell.attrs.bold != 0;
  out.reverse = cell.attrs.reverse != 0;
  return out;
}

TerminalCell VirtualTerminal::pen() const {
  VTermState* state = vterm_obtain_state(vt_);
  VTermValue value{};
  TerminalCell out;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
  out.foreground = colour_index(value.color, true);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
  out.background = colour_index(value.color, false);
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
  out.blink = value.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value);
  out.bold = value.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &value);
  out.reverse = value.boolean != 0;
  return out;
}

std::pair<int, int> VirtualTerminal::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return {position.row + 1, position.col + 1};
}

int VirtualTerminal::on_settermprop(VTermProp prop, VTermValue* value, void* self) {
  auto* terminal = static_cast<VirtualTerminal*>(self);
  if (prop == VTERM_PROP_CURSORVISIBLE) terminal->cursor_visible_ = value->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN && value->boolean) terminal->alternate_screen_used_ = true;
  return 1;
}

int VirtualTerminal::on_bell(void* self) {
  ++static_cast<VirtualTerminal*>(self)->bells_;
  return 1;
}

int VirtualTerminal::on_pushline(int columns, const VTermScreenCell* cells, void* self) {
  std::string line;
  for (int i = 0; i < columns; ++i) {
    const std::string glyph = cell_text(cells[i]);
    line += glyph.empty() ? " " : glyph;
  }
  line.erase(line.find_last_not_of(' ') + 1);
  static_cast<VirtualTerminal*>(self)->scrollback_.push_back(line);
  return 1;
}

void VirtualTerminal::on_output(const char* bytes, std::size_t length, void* self) {
  auto* terminal = static_cast<VirtualTerminal*>(self);
  if (terminal->reply_) terminal->reply_(std::string_view(bytes, length));
}

PtySession::PtySession(const std::vector<std::string>& argv, const Options& options)
    : terminal_(options.rows, options.columns) {
  if (argv.empty()) throw std::invalid_argument("no program");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  initial_modes_ = tty_modes();
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // The child: its own session with the pty as controlling terminal.
    const int slave = ::dup(slave_);
    if (slave < 0 || ::login_tty(slave) != 0) ::_exit(126);
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    for (const auto& [name, value] : options.environment) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  terminal_.on_reply([this](std::string_view reply) { send(reply); });
}

PtySession::~PtySession() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pump(10);
        continue;
      }
      throw std::runtime_error(std::string("write to pty: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool PtySession::read_some(int wait_ms) {
  pollfd fd{master_, POLLIN, 0};
  const int ready = ::poll(&fd, 1, wait_ms);
  if (ready <= 0 || !(fd.revents & POLLIN)) return false;
  char buffer[4096];
  const ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(got));
  terminal_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  return true;
}

void PtySession::pump(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  do {
    read_some(ms_left(deadline));
  } while (ms_left(deadline) > 0);
}

bool PtySession::wait_until(const std::function<bool()>& condition, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    while (read_some(0)) {
    }
    if (condition()) return true;
    if (ms_left(deadline) == 0) return false;
    read_some(std::min(ms_left(deadline), 20));
  }
}

bool PtySession::wait_for_text(int row, std::string_view text, int timeout_ms) {
  return wait_until([&] { return terminal_.row_text(row).find(text) != std::string::npos; },
                    timeout_ms);
}

bool PtySession::wait_for_screen_text(std::string_view text, int timeout_ms) {
  return wait_until([&] { return screen_dump().find(text) != std::string::npos; }, timeout_ms);
}

std::string PtySession::screen_dump() const {
  int rows = 0;
  int columns = 0;
  winsize size{};
  if (::ioctl(master_, TIOCGWINSZ, &size) == 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  (void)columns;
  std::ostringstream out;
  for (int row = 1; row <= rows; ++row) out << terminal_.row_text(row) << '\n';
  return out.str();
}

termios PtySession::tty_modes() const {
  termios modes{};
  if (::tcgetattr(slave_, &modes) != 0) {
    throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
  }
  return modes;
}

void PtySession::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  terminal_.resize(rows, columns);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::signal(int number) { ::kill(pid_, number); }

std::optional<int> PtySession::wait_exit(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!status_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
      break;
    }
    if (ms_left(deadline) == 0) return std::nullopt;
    read_some(std::min(ms_left(deadline), 20));
  }
  // What the program wrote last may still be on its way.
  while (read_some(50)) {
  }
  return status_;
}

std::filesystem::path program_path(std::string_view program) { return bin_dir() / program; }

bool same_tty_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string describe_tty_modes(const termios& modes) {
  std::ostringstream out;
  out << std::hex << "iflag " << modes.c_iflag << " oflag " << modes.c_oflag << " cflag "
      << modes.c_cflag << " lflag " << modes.c_lflag << " cc";
  for (cc_t c : modes.c_cc) out << ' ' << static_cast<int>(c);
  return out.str();
}

}  // namespace survey::testing
