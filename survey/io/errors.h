// The two failures of the companion's work that end a subcommand instead of
// a result: a wrong call (UsageError: exit 2, with a hint at --help) and a
// file that cannot be read or written or holds what it must not (FileError:
// exit 3). Their messages are whole sentences in plain words, naming the
// file or the option.
#pragma once

#include <stdexcept>

namespace survey::companion {

constexpr int kExitDone = 0;
constexpr int kExitCheckFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFile = 3;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace survey::companion
