#include "common/program_usage.h"

namespace survey {

std::string version_line(std::string_view program) {
  return std::string(program) + " (survey-pipeline) " SURVEY_VERSION;
}

std::string usage_text(const ProgramUsage& usage) {
  const std::string name(usage.name);
  return "Usage: " + name + " [--help | --version]\n" + std::string(usage.about) +
         "Settings:\n"
         "  SURVEY_DRIVE_A .. SURVEY_DRIVE_Z  the folder a drive letter stands for\n"
         "                                    (C: unset is the home folder)\n" +
         std::string(usage.settings) +
         "  SURVEY_BLINK                      blink (default) or bright\n"
         "Manual: man " +
         name + "\n";
}

std::optional<int> answer_command_line(const ProgramUsage& usage, int argc, const char* const* argv,
                                       std::ostream& out, std::ostream& err) {
  // argc is 0 for a program started with no name at all.
  if (argc <= 1) return std::nullopt;
  const std::string_view word = argv[1];
  if (argc == 2 && (word == "--help" || word == "--version")) {
    if (word == "--help")
      out << usage_text(usage);
    else
      out << version_line(usage.name) << "\n";
    // A full disk or a closed pipe under --help is a failure, not a success.
    return out.flush() ? 0 : 1;
  }
  // The argument that is wrong is named first: the first that is not an
  // option the program knows, or the second word after one it knows.
  std::string_view wrong = argc == 2 ? word : argv[2];
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--help" && arg != "--version") {
      wrong = arg;
      break;
    }
  }
  err << usage.name << ": unknown argument " << (wrong.empty() ? "\"\"" : wrong) << "\n"
      << usage_text(usage);
  err.flush();
  return 2;
}

}  // namespace survey
