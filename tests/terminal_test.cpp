// The host console as a user meets it: real programs in a pseudo-terminal,
// their cells and colours read back through a virtual terminal, keys typed
// as a terminal sends them, the tty's modes compared before and after every
// way out (normal end, Ctrl-C, SIGTERM, SIGHUP, a crash), resizing, a child
// program in the same terminal, stream mode through pipes, and one run in
// tmux with Ctrl-Z and the job brought back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/test_tool.h"
#include "tests/support/tmux_session.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::PtySession;
using testing::TempDir;
using testing::TerminalCell;

// The path is also pasted unquoted into shell command lines by the stream mode test, so it must
// hold no blanks or shell characters.
std::string probe() { return SURVEY_CONSOLE_PROBE; }

// Must stand before kPirlothGate, which copies it: namespace-scope objects of one source file are
// initialised in order of definition. 74 is the width of the frame, a star, 72 columns and a star.
const std::string kStars(74, '*');
// PIRLOTH's screen up to its gate, row by row.
const std::vector<std::string> kPirlothGate = {
    kStars,
    "*                                                  Date: 2/09/98         *",
    "*                         PROGRAM PIRLOTH                                *",
    "*              ( transfer MOS File for reduction )                       *",
    "*" + std::string(72, ' ') + "*",
    "",
    kStars,
    "",
    "  Press a key to Continue..........( Q ) to Exit",
};

// Turns a raw wait status into text, so that a plain exit and a death by signal cannot be
// confused: exit code 15 gives "exit 15", SIGTERM gives "signal 15".
std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Holds one session at a time in a temporary directory that serves the whole test. A test calls
// start first, then drives pty(), then checks the end; it may call start again for a further run,
// which finds the files of the earlier ones.
class Terminal : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& argv,
             std::vector<std::pair<std::string, std::string>> environment = {}) {
    PtySession::Options options;
    options.directory = dir_.path();
    options.environment = {{"SURVEY_DRIVE_C", dir_.path().string()}, {"SURVEY_BLINK", ""}};
    // Appended after the defaults, so a name may occur twice: the colour test passes SURVEY_BLINK
    // again and needs the later entry to win.
    for (auto& setting : environment) options.environment.push_back(setting);
    // The new session is made before the assignment destroys the previous one, so for a moment
    // both exist.
    session_ = std::make_unique<PtySession>(argv, options);
    // Asks for the initial modes, not the current ones: the program may already be changing the
    // tty by now.
    modes_before_ = session_->initial_tty_modes();
  }
  void start_pirloth() { start({testing::program_path("pirloth").string()}); }

  // Valid after start only; before that session_ is null.
  PtySession& pty() { return *session_; }
  std::string screen() const { return session_->screen_dump(); }

  // The program ended as `expected` says and left the tty as it found it:
  // the same modes, the cursor shown, the attributes reset.
  void expect_ended_and_restored(const std::string& expected) {
    // The wait comes first, because modes and cursor mean something only once the program can no
    // longer change them. A failed ASSERT leaves this helper alone; the calling test goes on.
    const std::optional<int> status = session_->wait_exit();
    ASSERT_TRUE(status.has_value()) << "still running\n" << screen();
    EXPECT_EQ(status_text(*status), expected) << screen();
    const termios after = session_->tty_modes();
    EXPECT_TRUE(testing::same_tty_modes(modes_before_, after))
        << "before " << testing::describe_tty_modes(modes_before_) << "\nafter  "
        << testing::describe_tty_modes(after);
    EXPECT_TRUE(session_->terminal().cursor_visible());
    const TerminalCell pen = session_->terminal().pen();
    // -1 is the terminal's default colour, not palette entry 0. A program that ended with grey on
    // black still set would fail here, though the screen might look the same.
    EXPECT_EQ(pen.foreground, -1);
    EXPECT_EQ(pen.background, -1);
    EXPECT_FALSE(pen.blink);
    // Leaving the alternate screen brings the old contents back, and the program's last screen
    // would be lost to the reader.
    EXPECT_FALSE(session_->terminal().alternate_screen_used());
  }

  // Compares rows 1 to 9 with kPirlothGate, index 0 being row 1. Rows below the gate are left to
  // the caller.
  void expect_pirloth_gate() {
    for (std::size_t i = 0; i < kPirlothGate.size(); ++i) {
      EXPECT_EQ(pty().row_text(static_cast<int>(i) + 1), kPirlothGate[i]) << "row " << i + 1;
    }
  }

  TempDir dir_;
  std::unique_ptr<PtySession> session_;
  termios modes_before_{};
};

TEST_F(Terminal, PirlothBannerAndGateInCellsAndColoursThenQLeavesTheTerminalAsItWas) {
  start_pirloth();
  // Row 9 is the gate's last row, so the checks begin when the end of the gate has shown.
  ASSERT_TRUE(pty().wait_for_text(9, "( Q ) to Exit")) << screen();
  expect_pirloth_gate();
  for (int row = 10; row <= 25; ++row) EXPECT_EQ(pty().row_text(row), "") << "row " << row;
  // Every cell light grey on black, as the PC screen shows it.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const TerminalCell cell = pty().cell(row, column);
      // ASSERT, not EXPECT: a wrong colour would otherwise be reported for up to 2000 cells.
      ASSERT_TRUE(cell.foreground == 7 && cell.background == 0 && !cell.blink && !cell.bold)
          << "cell " << row << "," << column << " fg " << cell.foreground << " bg "
          << cell.background;
    }
  }
  EXPECT_EQ(pty().cursor(), std::pair(10, 1));
  EXPECT_TRUE(pty().terminal().cursor_visible());

  pty().send("Q");
  expect_ended_and_restored("exit 0");
  // The last screen stays readable, the shell's prompt comes below it.
  expect_pirloth_gate();
  EXPECT_EQ(pty().cursor(), std::pair(10, 1));
  EXPECT_FALSE(fs::exists(dir_.path() / "OUT.RAW"));
}

TEST_F(Terminal, KeyTypedBeforeTheGateIsUsedAtOnce) {
  start_pirloth();
  // Nothing is waited for, so the key can lie in the tty's input queue while the program starts. A
  // program that switched modes with TCSAFLUSH would throw it away and then wait for a key for
  // ever.
  pty().send("q");  // before the program has even set up the terminal
  expect_ended_and_restored("exit 0");
  expect_pirloth_gate();
  // An echo of the early key by the tty must not be left below the gate.
  EXPECT_EQ(pty().row_text(10), "");
}

// Runs a program with standard input and output on pipes (stream mode).
std::pair<std::string, int> run_with_pipes(const std::vector<std::string>& argv,
                                           const std::string& input, const fs::path& directory) {
  // Index 0 is the read end of a pipe, index 1 the write end. Each side closes the ends it does
  // not use; a write end left open would keep the reader from ever seeing end of file.
  int to_child[2];
  int from_child[2];
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::close(to_child[1]);
    ::close(from_child[0]);
    // 126 and 127 follow the shell's convention for a command that could not be run, so a failed
    // setup shows up as such in the status. _exit skips the exit handlers and the stdio buffers
    // copied from the test process.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::setenv("SURVEY_DRIVE_C", directory.c_str(), 1);
    // The pointers refer to the strings in argv, which outlive them; execv needs the null pointer
    // at the end.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  // Input is written by a thread while this one reads. Done one after the other, both processes
  // could block for ever, each on a full pipe that the other is not emptying. Closing the pipe
  // afterwards is what gives the child its end of input.
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      // write may take fewer bytes than offered, so the loop goes on from `done`.
      const ssize_t n = ::write(to_child[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(to_child[1]);
  });
  std::string output;
  char buffer[4096];
  // Ends when read returns 0, which happens once the child's side of the pipe is closed, or when
  // it fails.
  for (ssize_t n; (n = ::read(from_child[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  // The thread uses this function's locals by reference, and destroying a std::thread that was not
  // joined ends the whole process.
  writer.join();
  ::close(from_child[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {output, status};
}

TEST_F(Terminal, PirlothConvertsInTheTerminalAsInStreamMode) {
  const std::string mos = "1 2 3\r\n4 5 6\r\n";
  testing::write_bytes(dir_.path() / "JOB.MOS", mos);
  start_pirloth();
  ASSERT_TRUE(pty().wait_for_text(9, "( Q ) to Exit")) << screen();
  pty().send("x");
  ASSERT_TRUE(pty().wait_for_text(12, "MOS Filename =?")) << screen();
  pty().send("JOX\x7f");  // Backspace as the terminal sends it
  // The whole row is compared, since "MOS Filename =? JO" is also part of the row with the X and a
  // search for it could succeed before the Backspace has worked.
  ASSERT_TRUE(pty().wait_until([&] { return pty().row_text(12) == "MOS Filename =? JO"; }))
      << screen();
  pty().send("B\r");
  ASSERT_TRUE(pty().wait_for_text(13, "NEW Filename =?")) << screen();
  pty().send("TERM.RAW\r");
  expect_ended_and_restored("exit 0");
  const std::string from_terminal = testing::read_bytes(dir_.path() / "TERM.RAW");

  // The same dialogue with \n for the Enter key. The x needs no line end, as the gate takes a
  // single key.
  const auto [stream, status] =
      run_with_pipes({testing::program_path("pirloth").string()}, "xJOB\nPIPE.RAW\n", dir_.path());
  EXPECT_EQ(status_text(status), "exit 0");
  EXPECT_EQ(testing::read_bytes(dir_.path() / "PIPE.RAW"), from_terminal);
  // Both runs agreeing is not enough, so the bytes are fixed too: each number is followed by a
  // blank, the last one of a line included.
  EXPECT_EQ(from_terminal, "1 2 3 \r\n4 5 6 \r\n");
  // The stream holds the screen's rows as text, the echo of the answers
  // included, and no escape sequence at all.
  EXPECT_NE(stream.find(kPirlothGate[8] + "\n\n\nMOS Filename =? JOB\nNEW Filename =? PIPE.RAW\n"),
            std::string::npos)
      << stream;
  EXPECT_EQ(stream.find('\x1b'), std::string::npos) << stream;
}

TEST_F(Terminal, ErrorStopStaysReadableAfterTheTool) {
  start_pirloth();
  ASSERT_TRUE(pty().wait_for_text(9, "( Q ) to Exit")) << screen();
  // The answers are typed ahead in one piece. The missing file is reported after both have been
  // taken, which is why the second prompt is expected on the screen as well.
  pty().send("xNOSUCH\rOUT.RAW\r");
  expect_ended_and_restored("exit 1");
  int error_row = 0;
  for (int row = 1; row <= 25 && error_row == 0; ++row) {
    // rfind from position 0 is a test for the beginning of the row. The number after the text is
    // left open.
    if (pty().row_text(row).rfind("Error 53  at pgm-ctr: ", 0) == 0) error_row = row;
  }
  ASSERT_NE(error_row, 0) << screen();
  EXPECT_EQ(pty().row_text(13), "NEW Filename =? OUT.RAW");
  // The fixed text and the file name take 53 columns, so in a row of 80 the directory's path may
  // have up to 27.
  EXPECT_EQ(pty().row_text(error_row + 1),
            "NOSUCH.MOS: no such file in this folder (" + (dir_.path() / "NOSUCH.MOS").string() + ")")
      << screen();
  EXPECT_EQ(pty().cursor().first, error_row + 2) << screen();
  EXPECT_FALSE(fs::exists(dir_.path() / "OUT.RAW"));
}

TEST_F(Terminal, SignalsMidDialogueRestoreTheTerminal) {
  struct Case {
    const char* how;
    int signal;       // sent with kill, or 0
    const char* key;  // typed at the terminal instead
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, nullptr},
      {"SIGHUP", SIGHUP, nullptr},
      {"Ctrl-C", 0, "\x03"},
      {"Ctrl-\\", 0, "\x1c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    start_pirloth();
    ASSERT_TRUE(pty().wait_for_text(9, "( Q ) to Exit")) << screen();
    pty().send("x");
    ASSERT_TRUE(pty().wait_for_text(12, "MOS Filename =?")) << screen();
    pty().send("JO");
    // The echo is awaited before the signal goes out; otherwise the program could die before
    // drawing the letters that row 12 is checked for.
    ASSERT_TRUE(pty().wait_for_text(12, "=? JO")) << screen();
    if (c.signal != 0) {
      pty().signal(c.signal);
    } else {
      pty().send(c.key);
    }
    // The program has to die of the signal itself after restoring the tty. Ctrl-C must give
    // "signal 2", not an exit code such as 130.
    const int expected = c.signal != 0 ? c.signal : c.key[0] == '\x03' ? SIGINT : SIGQUIT;
    expect_ended_and_restored("signal " + std::to_string(expected));
    // What the tool showed stays; the cursor is on the row below.
    EXPECT_EQ(pty().row_text(12), "MOS Filename =? JO");
    EXPECT_EQ(pty().cursor(), std::pair(13, 1));
  }
}

TEST_F(Terminal, CrashesRestoreTheTerminal) {
  for (const char* mode : {"fault", "abort"}) {
    SCOPED_TRACE(mode);
    start({probe(), mode});
    ASSERT_TRUE(pty().wait_for_text(1, "probe")) << screen();
    // The probe waits for a key before it crashes, so the crash comes while the terminal is set up
    // for it.
    pty().send("x");
    const std::optional<int> status = pty().wait_exit();
    ASSERT_TRUE(status.has_value());
    // Killed by the signal; a sanitizer build reports the fault and exits.
    const bool crashed = WIFSIGNALED(*status) || (WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
    // Not expect_ended_and_restored, because the status differs between builds; modes and cursor
    // are checked directly.
    EXPECT_TRUE(crashed) << status_text(*status);
    if (WIFSIGNALED(*status)) {
      EXPECT_EQ(WTERMSIG(*status), std::string(mode) == "fault" ? SIGSEGV : SIGABRT);
    }
    EXPECT_TRUE(testing::same_tty_modes(modes_before_, pty().tty_modes()));
    EXPECT_TRUE(pty().terminal().cursor_visible());
  }
}

TEST_F(Terminal, KeysAsTheTerminalSendsThem) {
  start({probe(), "keys"});
  ASSERT_TRUE(pty().wait_for_text(1, "probe keys")) << screen();
  struct Typed {
    const char* bytes;
    const char* shows;  // the probe's row for the (last) key
  };
  // A character shows its code and a 0, a key without one a 0 and a second number: "a" gives 97 0,
  // Up gives 0 72. The two UTF-8 bytes of ü make one key, 129, its place in CP437.
  const Typed typed[] = {
      {"a", "97 0"},      {"\r", "13 0"},        {"\x7f", "8 0"},       {"\x1b[A", "0 72"},
      {"\x1bOP", "0 59"}, {"\x1b[24~", "0 134"}, {"\x1b[1;5D", "0 75"}, {"\xc3\xbc", "129 0"},
      {"\x1b", "27 0"},   {"[", "91 0"},  // typed after the Esc alone: a key of its own
  };
  // Row 1 holds the probe's title.
  int row = 2;
  for (const Typed& t : typed) {
    pty().send(t.bytes);
    // Waiting after each entry also separates the lone Esc from the "[" that follows; sent
    // together they would look like the start of a sequence.
    ASSERT_TRUE(pty().wait_for_text(row, t.shows, 5000)) << "typed \"" << t.bytes << "\"\n"
                                                         << screen();
    // The wait accepts a part of the row ("8 0" is found in "98 0"), so the row is compared whole.
    EXPECT_EQ(pty().row_text(row), t.shows) << "typed \"" << t.bytes << "\"";
    ++row;
  }
  pty().send("q");
  expect_ended_and_restored("exit 0");
}

TEST_F(Terminal, AllColoursAndGlyphsAndTheBlinkSetting) {
  // PC attributes have blue in bit 0 and red in bit 2, the terminal palette the reverse, so these
  // two bits swap and bit 3 stays: 1 becomes 4, 9 becomes 12.
  constexpr int kPaletteOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (const char* setting : {"", "blink", "bright"}) {
    SCOPED_TRACE(std::string("SURVEY_BLINK=") + setting);
    const bool bright = std::string(setting) == "bright";
    start({probe(), "colours"}, {{"SURVEY_BLINK", setting}});
    // The probe parks the cursor here when it has drawn everything, which no single text on the
    // screen could tell.
    ASSERT_TRUE(pty().wait_until([&] { return pty().cursor() == std::pair(25, 40); })) << screen();
    for (int attribute = 0; attribute < 256; ++attribute) {
      // Sixteen attributes to a row from row 2. Attribute 0x9C is in row 11, column 13, as "M",
      // with foreground 12, palette 9. Its background bits give 1, palette 4, and it blinks; with
      // "bright" the background becomes 9, palette 12, without blinking.
      const TerminalCell cell = pty().cell(2 + attribute / 16, 1 + attribute % 16);
      const bool top = attribute & 0x80;
      EXPECT_EQ(cell.text, std::string(1, static_cast<char>('A' + attribute % 16)));
      EXPECT_EQ(cell.foreground, kPaletteOfPc[attribute & 15]) << "attribute " << attribute;
      EXPECT_EQ(cell.background, kPaletteOfPc[((attribute >> 4) & 7) + (top && bright ? 8 : 0)])
          << "attribute " << attribute;
      EXPECT_EQ(cell.blink, top && !bright) << "attribute " << attribute;
    }
    // The glyph rows: all 256 CP437 characters, the control range included.
    EXPECT_EQ(pty().row_text(18), " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
    // Each glyph row holds 32 codes, row 18 starting at 0, so this one has 96 to 127 and row 25
    // has 224 to 255.
    EXPECT_EQ(pty().row_text(21), "`abcdefghijklmnopqrstuvwxyz{|}~⌂");
    // The last glyph, code 255, is a no-break space and must not be trimmed as a trailing blank.
    EXPECT_EQ(pty().row_text(25), "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0");
    pty().send("x");
    expect_ended_and_restored("exit 0");
  }
}

TEST_F(Terminal, SmallWindowGetsAMessageAndTheScreenOnceLargeEnough) {
  start_pirloth();
  ASSERT_TRUE(pty().wait_for_text(9, "( Q ) to Exit")) << screen();
  // resize takes rows first, while the message names the width first: 20, 60 is shown as "60 x
  // 20".
  pty().resize(20, 60);
  ASSERT_TRUE(pty().wait_for_screen_text("needs a window of 80 x 25")) << screen();
  EXPECT_NE(screen().find("This one has 60 x 20."), std::string::npos) << screen();
  EXPECT_EQ(screen().find("PIRLOTH"), std::string::npos) << screen();
  // Larger than needed in both directions: the screen must still start in the top left corner,
  // where the gate is compared.
  pty().resize(30, 100);
  ASSERT_TRUE(pty().wait_for_text(9, "( Q ) to Exit")) << screen();
  expect_pirloth_gate();
  EXPECT_EQ(screen().find("needs a window"), std::string::npos) << screen();
  pty().send("q");
  expect_ended_and_restored("exit 0");
}

TEST_F(Terminal, ChildProgramGetsTheTtyInItsOwnModesAndTheScreenComesBack) {
  // The `read` keeps the child alive, so the modes can be examined while it owns the terminal.
  start({probe(), "child", "echo CHILD-RAN; read answer"});
  ASSERT_TRUE(pty().wait_for_text(1, "probe child")) << screen();
  pty().send("x");
  ASSERT_TRUE(pty().wait_for_screen_text("CHILD-RAN")) << screen();
  EXPECT_TRUE(testing::same_tty_modes(modes_before_, pty().tty_modes()))
      << testing::describe_tty_modes(pty().tty_modes());
  EXPECT_TRUE(pty().terminal().cursor_visible());
  // The CR ends the child's `read` only if the tty turns it into a newline, as in its initial
  // modes.
  pty().send("done\r");
  ASSERT_TRUE(pty().wait_for_text(2, "back")) << screen();
  // Repainted whole: the child's lines are gone, the probe's screen is back
  // (the repaint may reach the terminal in more than one piece).
  EXPECT_TRUE(pty().wait_until([&] { return screen().find("CHILD-RAN") == std::string::npos; }))
      << screen();
  EXPECT_EQ(pty().row_text(1), "probe child");
  // After the child the probe must have set its own modes again, or keys would wait for Enter and
  // be echoed.
  EXPECT_FALSE(testing::same_tty_modes(modes_before_, pty().tty_modes()));
  pty().send("x");
  expect_ended_and_restored("exit 0");
}

TEST_F(Terminal, StreamModeForInputOrOutputAlone) {
  // Keys from a pipe, the screen on the terminal: the tty still does not
  // echo typed keys into the screen, and is left as it was.
  start({"/bin/sh", "-c", "printf 'ab' | " + probe() + " keys"});
  // Two keys, then the pipe is empty: the end of input is an error with exit status 62. It is the
  // shell's status too, being that of the pipeline's last command.
  ASSERT_TRUE(pty().wait_for_text(4, "error 62")) << screen();
  EXPECT_EQ(pty().row_text(2), "97 0");
  EXPECT_EQ(pty().row_text(3), "98 0");
  expect_ended_and_restored("exit 62");

  // Keys from the terminal, the screen into a file: the stream's text.
  start({"/bin/sh", "-c", probe() + " keys > screen.txt; echo written"});
  // The screen goes to a file, so there is nothing to wait for on the terminal. The cleared ICANON
  // shows that the program has set up the tty for single keys.
  ASSERT_TRUE(pty().wait_until([&] { return !(pty().tty_modes().c_lflag & ICANON); }));
  pty().send("\x1b[Bz\rq");
  // The shell prints this after the probe has ended, so screen.txt is complete when it is read.
  ASSERT_TRUE(pty().wait_for_screen_text("written")) << screen();
  EXPECT_EQ(testing::read_bytes(dir_.path() / "screen.txt"),
            "probe keys\n0 80\n122 0\n13 0\n113 0\n");
  expect_ended_and_restored("exit 0");
}

TEST(StreamMode, KeysAndScreenThroughPipes) {
  TempDir dir;
  // CR and LF together count as one Enter, 13. The Esc before q is a key of its own, as the two
  // form no sequence, and what follows the q is never shown.
  const auto [output, status] =
      run_with_pipes({probe(), "keys"}, "a\x1b[A\r\n\x1bq\xc3\xa9\x7f\n", dir.path());
  EXPECT_EQ(output, "probe keys\n97 0\n0 72\n13 0\n27 0\n113 0\n");
  EXPECT_EQ(status_text(status), "exit 0");

  // An Esc as the very last byte is still delivered as 27 before the end of input is reported.
  const auto [ended, ended_status] = run_with_pipes({probe(), "keys"}, "a\x1b", dir.path());
  EXPECT_EQ(ended, "probe keys\n97 0\n27 0\nerror 62\n");
  EXPECT_EQ(status_text(ended_status), "exit 62");
}

TEST(TmuxTerminal, PirlothGateSuspendResumeAndConversion) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  testing::write_bytes(dir.path() / "JOB.MOS", "7 8 9\r\n");
  testing::TmuxSession::Options options;
  options.directory = dir.path();
  options.environment = {
      {"TERM", "screen"}, {"PS1", "ready> "}, {"SURVEY_DRIVE_C", dir.path().string()}};
  // An interactive shell has the job control that Ctrl-Z and fg need. Without its start-up files
  // PS1 stays as set above, so the waits can rely on the prompt.
  testing::TmuxSession tmux({"/bin/bash", "--norc", "--noprofile", "-i"}, options);
  ASSERT_TRUE(tmux.wait_for_text("ready>"));
  // `stty -g` writes all modes as one line, so the three files can be compared as text.
  tmux.type("stty -g > before.txt");
  tmux.press("Enter");
  tmux.type(testing::program_path("pirloth").string());
  tmux.press("Enter");
  testing::PaneSnapshot gate;
  ASSERT_TRUE(tmux.wait_for_text("( Q ) to Exit", &gate));
  for (std::size_t i = 0; i < kPirlothGate.size(); ++i) {
    EXPECT_EQ(gate.row_text(static_cast<int>(i) + 1), kPirlothGate[i]) << "row " << i + 1;
  }
  // Light grey on black, and no other colour anywhere.
  bool grey_seen = false;
  for (int row = 1; row <= static_cast<int>(kPirlothGate.size()); ++row) {
    for (int column = 1; column <= 80; ++column) {
      const testing::TerminalCell& cell = gate.cell(row, column);
      grey_seen = grey_seen || cell.foreground == 7;
      // Cells may come back without a colour, so -1 passes too. grey_seen makes sure that a
      // capture with no colours at all does not.
      EXPECT_TRUE(cell.foreground == -1 || cell.foreground == 7)
          << "row " << row << " column " << column << " foreground " << cell.foreground;
      EXPECT_TRUE(cell.background == -1 || cell.background == 0)
          << "row " << row << " column " << column << " background " << cell.background;
    }
  }
  EXPECT_TRUE(grey_seen) << gate.dump();

  tmux.press("C-z");
  ASSERT_TRUE(tmux.wait_for_text("Stopped"));
  tmux.type("stty -g > stopped.txt");
  tmux.press("Enter");
  tmux.type("fg");
  tmux.press("Enter");
  testing::PaneSnapshot resumed;
  // The condition is that a text is absent, so it has meaning only because "Stopped" was seen
  // before.
  ASSERT_TRUE(tmux.wait_until([](const testing::PaneSnapshot& s) { return !s.contains("Stopped"); },
                              "the gate back after fg", &resumed));
  for (std::size_t i = 0; i < kPirlothGate.size(); ++i) {
    EXPECT_EQ(resumed.row_text(static_cast<int>(i) + 1), kPirlothGate[i])
        << "row " << i + 1 << " after fg";
  }
  tmux.type("x");
  ASSERT_TRUE(tmux.wait_for_text("MOS Filename =?"));
  tmux.type("JOB");
  tmux.press("Enter");
  tmux.type("OUT.RAW");
  tmux.press("Enter");
  // Earlier prompts must be gone from the repainted screen, or this would succeed before the
  // program has ended.
  ASSERT_TRUE(tmux.wait_for_text("ready>"));
  // The quotes keep the typed command from showing the word it waits for.
  tmux.type("stty -g > after.txt && echo sa''ved");
  tmux.press("Enter");
  // Because of the &&, the word appears after after.txt has been written successfully.
  ASSERT_TRUE(tmux.wait_for_text("saved"));
  EXPECT_EQ(testing::read_bytes(dir.path() / "OUT.RAW"), "7 8 9 \r\n");
  const std::string before = testing::read_bytes(dir.path() / "before.txt");
  // While the job is stopped the shell must have the modes it started with, just as after the
  // normal end.
  EXPECT_EQ(testing::read_bytes(dir.path() / "stopped.txt"), before);
  EXPECT_EQ(testing::read_bytes(dir.path() / "after.txt"), before);
}

}  // namespace
}  // namespace survey
