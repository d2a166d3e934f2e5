// Running the command interpreter: which one, with which arguments, where
// the suite's programs are found, and what the caller is shielded from.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/tool_error.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The lambda holds its own copy of the map, so the lookup stays usable after the argument is gone.
// An absent key gives nullopt, while a key mapped to "" gives an empty value;
// interpreter_candidates passes over both.
SettingLookup settings(std::map<std::string, std::string> values) {
  return [values](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

void write_executable(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The unnamed stream closes at the end of this statement, so the text is on file and no write
  // descriptor is left open when the script is run; Linux refuses to execute a file that is still
  // open for writing.
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all);
}

// A file that cannot be opened also reads as "", so a test expecting empty text has to check
// separately that the file exists.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(InterpreterCandidates, ComspecThenShellThenBinSh) {
  TempDir dir;
  write_executable(dir.path() / "bin" / "mysh", "#!/bin/sh\n");
  const std::string bin = (dir.path() / "bin").string();
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> expected;
  };
  // The "mysh" row passes over the relative entry "." and finds the script in bin. "nosuch" is
  // found nowhere and stays as written. The last row contains a slash, so it skips the lookup and
  // remains one path, blanks included.
  const Case cases[] = {
      {{}, {"/bin/sh"}},
      {{{"COMSPEC", "/bin/bash"}, {"SHELL", "/bin/zsh"}}, {"/bin/bash", "/bin/zsh", "/bin/sh"}},
      {{{"COMSPEC", ""}, {"SHELL", "/bin/zsh"}}, {"/bin/zsh", "/bin/sh"}},
      {{{"COMSPEC", "mysh"}, {"PATH", ".:" + bin}}, {bin + "/mysh", "/bin/sh"}},
      {{{"SHELL", "nosuch"}, {"PATH", bin}}, {"nosuch", "/bin/sh"}},
      {{{"COMSPEC", "/opt/my shell -x"}}, {"/opt/my shell -x", "/bin/sh"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(interpreter_candidates(settings(c.env)), c.expected) << c.expected.front();
  }
}

TEST(FindSuiteProgram, BesideTheMenuThenAbsolutePathNeverTheCurrentDirectory) {
  TempDir dir;
  const fs::path beside = dir.path() / "suite";
  const fs::path other = dir.path() / "other";
  write_executable(beside / "forlundi", "#!/bin/sh\n");
  write_executable(other / "forlundi", "#!/bin/sh\n");
  write_executable(other / "quenzia", "#!/bin/sh\n");
  fs::create_directories(beside);
  // Created without an execute bit, so is_executable_file refuses it; with no other dorvanti along
  // the path, the result is still the one beside the menu.
  std::ofstream(beside / "dorvanti") << "not executable";
  // A job folder holding programs of the suite's names.
  const fs::path job = dir.path() / "job";
  write_executable(job / "sulvane", "#!/bin/sh\n");
  write_executable(job / "pirloth", "#!/bin/sh\n");
  const fs::path old_cwd = fs::current_path();
  // The current directory belongs to the whole process, so it is put back at the end of the test;
  // otherwise later tests would start in the job folder.
  fs::current_path(job);
  // Splits into "", ".", the other directory and "../job". From inside job, the three relative
  // entries all lead back to job, the only place that holds sulvane, so expecting beside/sulvane
  // proves that each was passed over.
  const std::string path = ":.:" + other.string() + ":../job";

  struct Case {
    std::string command;
    fs::path expected;
  };
  const Case cases[] = {
      {"Forlundi.EXE", beside / "forlundi"}, {"FORLUNDI", beside / "forlundi"},
      {"Quenzia.EXE", other / "quenzia"},    {"quenzia.exe", other / "quenzia"},
      {"Dorvanti.EXE", beside / "dorvanti"},  // not runnable: left to the interpreter
      {"sulvane.EXE", beside / "sulvane"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_suite_program(c.command, beside, path), c.expected) << c.command;
  }
  // A relative PATH entry (and the empty one) is the current directory.
  EXPECT_EQ(find_suite_program("pirloth.EXE", beside, std::string("")), beside / "pirloth");
  // An unset PATH ends the search at once, while the empty string above is still examined as one
  // empty entry; both fall back to the path beside the menu.
  EXPECT_EQ(find_suite_program("pirloth.EXE", beside, std::nullopt), beside / "pirloth");
  fs::current_path(old_cwd);
}

TEST(OwnBinaryDirectory, IsWhereThisTestRuns) {
  const std::optional<fs::path> dir = own_binary_directory();
  ASSERT_TRUE(dir);
  EXPECT_TRUE(fs::exists(*dir / "process_test"));
}

// An interpreter that writes its arguments, one a line, into `log`.
fs::path argument_recorder(const TempDir& dir, const fs::path& log) {
  const fs::path recorder = dir.path() / "recorder";
  // The redirection covers the whole loop, so the log is created or emptied even when there are no
  // arguments. A missing log therefore means that the recorder did not run.
  write_executable(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                 log.string() + "'\n");
  return recorder;
}

TEST(RunInterpreter, ProgramIsOneArgumentOfExecNeverShellText) {
  TempDir dir;
  const fs::path log = dir.path() / "args";
  const fs::path recorder = argument_recorder(dir, log);
  // Blanks, quotes, a command substitution, backticks and a semicolon: if the path were parsed as
  // shell text, it would split or run touch.
  const fs::path program = dir.path() / "odd dir" / "it's $(touch pwned) `x`;\"q\"";
  run_interpreter({recorder.string()}, program);
  // The shell takes the first argument after the -c text as $0, which is how the path reaches exec
  // without being parsed.
  EXPECT_EQ(read_text(log), "-c\nexec \"$0\"\n" + program.string() + "\n");

  // And the real shell runs exactly that file, nothing else.
  write_executable(program, "#!/bin/sh\necho ran > '" + (dir.path() / "ran").string() + "'\n");
  const fs::path old_cwd = fs::current_path();
  // A touch run by mistake would create its file here, where the last check looks for it.
  fs::current_path(dir.path());
  const int status = run_interpreter({"/bin/sh"}, program);
  fs::current_path(old_cwd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_text(dir.path() / "ran"), "ran\n");
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
}

TEST(RunInterpreter, InteractiveInterpreterGetsNoArguments) {
  TempDir dir;
  const fs::path log = dir.path() / "args";
  run_interpreter({argument_recorder(dir, log).string()}, std::nullopt);
  EXPECT_TRUE(fs::exists(log));
  EXPECT_EQ(read_text(log), "");
}

TEST(RunInterpreter, ChildRunsInTheCurrentDirectoryAndItsStatusComesBack) {
  TempDir dir;
  const fs::path program = dir.path() / "tool";
  write_executable(program, "#!/bin/sh\npwd > where\nexit 3\n");
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path());
  const int status = run_interpreter({"/bin/sh"}, program);
  fs::current_path(old_cwd);
  // The result is a raw wait status, not an exit code: on Linux, exit 3 arrives as 3 * 256 = 768.
  // WEXITSTATUS has meaning only after a normal exit, hence the ASSERT first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(read_text(dir.path() / "where"), fs::canonical(dir.path()).string() + "\n");
}

TEST(RunInterpreter, NextInterpreterWhenOneCannotStartAndError53WhenNoneCan) {
  TempDir dir;
  const fs::path log = dir.path() / "args";
  const fs::path recorder = argument_recorder(dir, log);
  std::ofstream(dir.path() / "plain") << "not executable";
  // A missing file, a file without an execute bit and a directory each make posix_spawn fail, so
  // the loop moves on until the recorder starts.
  run_interpreter({(dir.path() / "missing").string(), (dir.path() / "plain").string(),
                   dir.path().string(), recorder.string()},
                  std::nullopt);
  EXPECT_TRUE(fs::exists(log));

  try {
    run_interpreter({(dir.path() / "missing").string(), dir.path().string()}, std::nullopt);
    FAIL() << "no error stop";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.number(), err::kFileNotFound);
  }
}

// The signal dispositions of a process as /proc shows them.
std::string signals_ignored(const std::string& status_text) {
  std::istringstream in(status_text);
  for (std::string line; std::getline(in, line);) {
    // Seven characters are the label "SigIgn:"; the tab left in front of the mask is skipped by
    // std::stoul. If no such line exists, the empty result makes std::stoul throw, which fails the
    // test.
    if (line.rfind("SigIgn:", 0) == 0) return line.substr(7);
  }
  return "";
}

TEST(RunInterpreter, InterruptsReachTheChildNotTheCaller) {
  TempDir dir;
  const fs::path program = dir.path() / "tool";
  const fs::path child_status = dir.path() / "status";
  // The child reports its ignored signals, then interrupts its parent (as
  // Ctrl-C at the terminal interrupts the whole foreground group).
  write_executable(program, "#!/bin/sh\ncat /proc/$$/status > '" + child_status.string() +
                                "'\nkill -INT $PPID\nkill -QUIT $PPID\nsleep 0.2\n");
  struct sigaction before {};
  ::sigaction(SIGINT, nullptr, &before);
  // The shell execs the tool in its own process, so $PPID is this test. At the default action
  // either signal would end the test binary; run_interpreter ignores both until the child has been
  // waited for.
  run_interpreter({"/bin/sh"}, program);  // still alive here
  struct sigaction after {};
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);

  // Signal n is bit n - 1 of the hexadecimal mask: SIGINT (2) is 0x2 and SIGQUIT (3) is 0x4.
  // Ignored signals stay ignored across exec, so clear bits show that the spawn attributes reset
  // them.
  const unsigned long ignored = std::stoul(signals_ignored(read_text(child_status)), nullptr, 16);
  EXPECT_EQ(ignored & (1ul << (SIGINT - 1)), 0u);
  EXPECT_EQ(ignored & (1ul << (SIGQUIT - 1)), 0u);
}

TEST(HostProcessRunner, StartsTheSuiteProgramThroughComspec) {
  TempDir dir;
  const fs::path log = dir.path() / "args";
  const fs::path recorder = argument_recorder(dir, log);
  HostProcessRunner runner(settings({{"COMSPEC", recorder.string()}, {"PATH", "/nonexistent"}}));
  EXPECT_EQ(runner.start_program("Quenzia.EXE"), 0);
  EXPECT_EQ(read_text(log),
            "-c\nexec \"$0\"\n" + (*own_binary_directory() / "quenzia").string() + "\n");
  // The second run empties the log first, so the three lines of the run above cannot remain in it.
  runner.start_program("");
  EXPECT_EQ(read_text(log), "");
}

// The shell itself starts, so no other interpreter is tried and no ToolError is raised; its exec
// then fails on the missing path and it exits with 127.
TEST(HostProcessRunner, ProgramFoundNowhereComesBackAsTheInterpretersStatus127) {
  HostProcessRunner runner(settings({{"COMSPEC", "/bin/sh"}, {"PATH", "/nonexistent"}}));
  const int status = runner.start_program("Nosuchtool.EXE");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 127) << status;
}

}  // namespace
}  // namespace survey
