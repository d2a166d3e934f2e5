// survey: the companion command-line program of the survey suite.
#include <iostream>

#include "platform/process_start.h"
#include "survey/cli/arguments.h"

int main(int argc, char** argv) {
  survey::prepare_process_start();
  return survey::cli::run_survey(survey::cli::Words(argv + 1, argv + argc), std::cout, std::cerr);
}
