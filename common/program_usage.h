// The command line of a program whose work is its dialogue. With no
// argument the dialogue runs; `--help` prints the program's usage (what it
// does, the questions it asks, the settings it reads, its manual page) on
// standard output and `--version` its version line, both ending with exit
// status 0; any other argument is named on standard error ("forlundi:
// unknown argument --bogus"), followed by the usage, and ends with exit
// status 2, since a script that passes a file name here would otherwise sit
// in the dialogue waiting for keys.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace survey {

struct ProgramUsage {
  std::string_view name;   // as it is called: "forlundi"
  std::string_view about;  // what it does and the questions it asks
  // The settings it reads besides the drives and SURVEY_BLINK, one line
  // each, as kPrinterSetting.
  std::string_view settings;
};

// The printer's setting, for the programs that print a listing.
inline constexpr std::string_view kPrinterSetting =
    "  SURVEY_LPT1                       where listings print: a file or device,\n"
    "                                    cups or cups:QUEUE (unset: the default\n"
    "                                    printer)\n";

// The whole usage: the call, `about`, the settings, the manual page.
std::string usage_text(const ProgramUsage& usage);

// "forlundi (survey-pipeline) 1.4.0"
std::string version_line(std::string_view program);

// The exit status when main()'s command line is answered here, nothing
// when the dialogue is to run.
std::optional<int> answer_command_line(const ProgramUsage& usage, int argc,
                                       const char* const* argv, std::ostream& out,
                                       std::ostream& err);

}  // namespace survey
