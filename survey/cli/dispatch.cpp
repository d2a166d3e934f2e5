// The dispatcher of `survey`: the table of subcommands and the program's
// own --help.
#include <ostream>

#include "common/program_usage.h"
#include "survey/cli/arguments.h"
#include "survey/cli/commands.h"

namespace survey::cli {

namespace {

const Subcommand* const kSubcommands[] = {
    &kStnCommand,
    &kCheckCommand,
    &kExportCommand,
    &kPlotCommand,
    &kImportCommand,
    &kStationsCommand,
};

void print_overview(std::ostream& out) {
  out << "Usage: survey SUBCOMMAND [OPTIONS] [FILES]\n"
         "       survey SUBCOMMAND --help\n"
         "\n"
         "The office's command-line companion of the survey programs: it reads\n"
         "their files (host paths, not DOS names) and makes what other software\n"
         "reads from them.\n"
         "\n"
         "Subcommands:\n";
  for (const Subcommand* command : kSubcommands) {
    std::string name(command->name);
    name.resize(10, ' ');
    out << "  " << name << command->summary << "\n";
  }
  out << "\n"
         "survey --version prints the version.\n"
         "\n"
         "Exit status: 0 done, 1 a check found faults, 2 wrong usage, 3 a file\n"
         "could not be read or written.\n";
}

}  // namespace

int run_survey(const Words& args, std::ostream& out, std::ostream& err, FileSystem& files) {
  if (args.empty()) {
    print_overview(err);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_overview(out);
    return out.flush() ? kExitDone : kExitFile;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << version_line("survey") << "\n";
    return out.flush() ? kExitDone : kExitFile;
  }
  for (const Subcommand* command : kSubcommands) {
    if (command->name != args[0]) continue;
    Io io{out, err, "survey " + args[0], files};
    return run_subcommand(*command, Words(args.begin() + 1, args.end()), io);
  }
  err << "survey: unknown subcommand " << args[0] << "\n"
      << "Try 'survey --help' for the list.\n";
  return kExitUsage;
}

int run_stnfile(const Words& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && args[0] == "--version") {
    out << version_line("stnfile") << "\n";
    return out.flush() ? kExitDone : 1;
  }
  Io io{out, err, "stnfile"};
  const int status = run_subcommand(kStnCommand, args, io);
  return status == kExitFile ? 1 : status;
}

}  // namespace survey::cli
