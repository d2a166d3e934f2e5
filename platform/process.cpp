// Program execution for the menu shell (see process.h).
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/tool_error.h"

extern char** environ;

namespace survey {
namespace fs = std::filesystem;

namespace {

bool is_executable_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// `name` in the absolute directories of `search_path`, in order. Relative
// entries (and the empty entry, which means the current directory) are
// passed over.
std::optional<fs::path> search_absolute_path(const std::string& name,
                                             const std::optional<std::string>& search_path) {
  if (!search_path) return std::nullopt;
  std::string_view rest = *search_path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const fs::path dir(std::string(rest.substr(0, colon)));
    if (dir.is_absolute() && is_executable_file(dir / name)) return dir / name;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Sets a signal's disposition for the life of the object.
class SignalDisposition {
 public:
  SignalDisposition(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_, &action, &previous_);
  }
  ~SignalDisposition() { ::sigaction(signal_, &previous_, nullptr); }
  SignalDisposition(const SignalDisposition&) = delete;
  SignalDisposition& operator=(const SignalDisposition&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

class SpawnAttributes {
 public:
  SpawnAttributes() {
    ::posix_spawnattr_init(&attr_);
    // The child starts with every signal at its default action and the
    // mask the caller had, whatever the caller catches or ignores now.
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigdefault(&attr_, &all);
    sigset_t mask;
    ::sigprocmask(SIG_SETMASK, nullptr, &mask);
    ::posix_spawnattr_setsigmask(&attr_, &mask);
    ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

int wait_for_child(pid_t child) {
  while (true) {
    int status = 0;
    if (::waitpid(child, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (WIFSTOPPED(status)) {
      // Ctrl-Z in the child: stop with it, so that the user's own shell
      // gets the terminal back; on resume the child goes on too.
      ::kill(::getpid(), SIGSTOP);
      ::kill(child, SIGCONT);
      continue;
    }
    return status;
  }
}

// An interactive interpreter with job control makes its own process group
// the terminal's foreground and normally gives it back on leaving; take it
// back in case it did not, so that the menu can read keys again.
void reclaim_terminal() {
  if (!::isatty(STDIN_FILENO)) return;
  const pid_t own = ::getpgrp();
  if (::tcgetpgrp(STDIN_FILENO) == own) return;
  sigset_t block, previous;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &block, &previous);
  ::tcsetpgrp(STDIN_FILENO, own);
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

std::vector<std::string> interpreter_candidates(const SettingLookup& setting) {
  std::vector<std::string> out;
  const std::optional<std::string> search_path = setting("PATH");
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const std::optional<std::string> value = setting(name);
    if (!value || value->empty()) continue;
    if (value->find('/') != std::string::npos) {
      out.push_back(*value);
    } else {
      const std::optional<fs::path> found = search_absolute_path(*value, search_path);
      out.push_back(found ? found->string() : *value);
    }
  }
  out.push_back("/bin/sh");
  return out;
}

fs::path find_suite_program(std::string_view command, const fs::path& beside,
                            const std::optional<std::string>& search_path) {
  std::string name = lower_ascii(command);
  constexpr std::string_view kExe = ".exe";
  if (name.size() > kExe.size() && name.ends_with(kExe)) name.resize(name.size() - kExe.size());
  if (is_executable_file(beside / name)) return beside / name;
  if (std::optional<fs::path> found = search_absolute_path(name, search_path)) return *found;
  return beside / name;
}

std::optional<fs::path> own_binary_directory() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return std::nullopt;
  return self.parent_path();
}

int run_interpreter(const std::vector<std::string>& interpreters,
                    const std::optional<fs::path>& program) {
  // Keys that raise signals at the terminal go to the whole foreground
  // process group; while the child runs they are the child's business.
  const SignalDisposition keep_interrupt(SIGINT, SIG_IGN);
  const SignalDisposition keep_quit(SIGQUIT, SIG_IGN);
  const SignalDisposition keep_suspend(SIGTSTP, SIG_IGN);
  const SpawnAttributes attributes;

  static const char kExecArgument[] = "exec \"$0\"";
  static const char kDashC[] = "-c";
  for (const std::string& interpreter : interpreters) {
    std::string program_text = program ? program->string() : std::string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(interpreter.c_str()));
    if (program) {
      argv.push_back(const_cast<char*>(kDashC));
      argv.push_back(const_cast<char*>(kExecArgument));
      argv.push_back(program_text.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, interpreter.c_str(), nullptr, attributes.get(), argv.data(),
                      environ) != 0) {
      continue;  // not there, not executable: the next one
    }
    const int status = wait_for_child(child);
    reclaim_terminal();
    return status;
  }
  std::string tried;
  for (const std::string& interpreter : interpreters) tried += (tried.empty() ? "" : ", ") + interpreter;
  error_stop(err::kFileNotFound, "no command interpreter could be started (tried " + tried +
                                     "): set COMSPEC to one that runs");
}

HostProcessRunner::HostProcessRunner(SettingLookup setting) : setting_(std::move(setting)) {}

int HostProcessRunner::start_program(std::string_view command) {
  const std::vector<std::string> interpreters = interpreter_candidates(setting_);
  if (command.empty()) return run_interpreter(interpreters, std::nullopt);
  const fs::path beside = own_binary_directory().value_or(fs::path("/"));
  return run_interpreter(interpreters, find_suite_program(command, beside, setting_("PATH")));
}

}  // namespace survey
