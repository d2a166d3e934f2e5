// For tests of the subcommands: one call of `survey` with what it printed
// and its exit status.
#pragma once

#include <sstream>
#include <string>

#include "survey/cli/arguments.h"

namespace survey::cli {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

inline Outcome run_command(const Words& args) {
  std::ostringstream out, err;
  const int status = run_survey(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace survey::cli
