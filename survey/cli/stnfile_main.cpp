// stnfile: the older name of `survey stn`, kept for scripts.
#include <iostream>

#include "platform/process_start.h"
#include "survey/cli/arguments.h"

int main(int argc, char** argv) {
  survey::prepare_process_start();
  return survey::cli::run_stnfile(survey::cli::Words(argv + 1, argv + argc), std::cout, std::cerr);
}
