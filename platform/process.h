// Program execution for the menu shell: the command interpreter runs one of
// the suite's programs, or is started on its own for the user to work in,
// and the caller waits until it ends.
//
// The interpreter is the setting COMSPEC when it is set, else SHELL, else
// /bin/sh; each is taken as one path (never split into words), and when one
// cannot be started the next is tried. A program runs as `interpreter -c
// 'exec "$0"' <path>`: the path is an argument of its own, so nothing in a
// name, a directory or a setting is ever read as shell text. The interactive
// interpreter gets no arguments at all. Children inherit the current
// directory and the environment. The child's wait status is handed back to
// the caller (the menu shell holds a failed tool's screen for the user to
// read). When no interpreter can be started at all, ToolError 53 (file not
// found).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"

namespace survey {

// What starts programs for the menu shell; tests pass a fake.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // `command` is a program name of the menu's launch table ("Quenzia.EXE");
  // the empty command starts the interactive interpreter. Returns the
  // child's wait status when it has ended: 0 when it exited with status 0.
  virtual int start_program(std::string_view command) = 0;
};

// The interpreters to try, in order: COMSPEC, SHELL (each only when set and
// not empty), then /bin/sh. A name without "/" is looked up in the absolute
// directories of PATH (and kept as it is when found nowhere, to fail).
std::vector<std::string> interpreter_candidates(const SettingLookup& setting);

// The suite's program that a launch-table name stands for: the name in lower
// case with a trailing ".EXE" (any case) dropped, looked up first in
// `beside` (the directory of the menu shell's own binary), then in each
// absolute directory of `search_path` (PATH); never in the current
// directory, so a job folder's contents cannot take a tool's place. When it
// is found nowhere, the path it would have beside the menu shell, so that
// the interpreter's report names where it was looked for.
std::filesystem::path find_suite_program(std::string_view command,
                                         const std::filesystem::path& beside,
                                         const std::optional<std::string>& search_path);

// The directory of the running binary (/proc/self/exe), or nothing.
std::optional<std::filesystem::path> own_binary_directory();

// Runs the first interpreter of `interpreters` that can be started, with
// `program` to execute or, when it is empty, interactively, and waits for
// it. SIGINT and SIGQUIT typed at the terminal reach the child only; a
// child stopped with Ctrl-Z stops the caller too, and both go on together.
// Returns the child's wait status. ToolError 53 when none can be started.
int run_interpreter(const std::vector<std::string>& interpreters,
                    const std::optional<std::filesystem::path>& program);

// The real runner: settings from `setting`, programs found beside this
// binary or along PATH.
class HostProcessRunner : public ProcessRunner {
 public:
  explicit HostProcessRunner(SettingLookup setting);
  int start_program(std::string_view command) override;

 private:
  SettingLookup setting_;
};

}  // namespace survey
