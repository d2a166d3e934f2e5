// survey check JOB: the checks of check.h on a job, the report on standard
// output, exit 1 when a check fails.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>

#include "survey/check/checks.h"
#include "survey/cli/commands.h"

namespace survey::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: survey check JOB [--stn STN] [--neh NEH [--first N]] [--ro-tolerance SEC]\n"
    "                        [--format text|json]\n"
    "\n"
    "Checks the job JOB (JOB.CTL, JOB.FRD and JOB.DAT, as the raw reader wrote\n"
    "them, found whatever the case of their names) before its coordinates are\n"
    "handed on, and reports every check; each failing check says what to do.\n"
    "  --stn STN           the known points: the orientation of every station on\n"
    "                      its ROs, stations and ROs the STN file does not hold\n"
    "  --neh NEH           the coordinate file the job was reduced into: its\n"
    "                      points, lines left open, points not stored, heights of\n"
    "                      10000 or more\n"
    "  --first N           the job's first record in NEH (1)\n"
    "  --ro-tolerance SEC  a fixed RO tolerance in seconds instead of\n"
    "                      sqrt(10^2 + (206265 x 0.005 / d)^2), d the distance to\n"
    "                      the RO in metres\n"
    "  --format text|json  the report as text (the default) or as JSON\n"
    "\n"
    "Exit status: 0 every check passes, 1 a check fails, 2 wrong usage, 3 a file\n"
    "could not be read.\n";

constexpr OptionRule kOptions[] = {
    {"--stn", true},          {"--neh", true},    {"--first", true},
    {"--ro-tolerance", true}, {"--format", true},
};

double seconds_option(const std::string& text) {
  const double value = decimal_option("--ro-tolerance", text);
  if (!(value > 0)) throw UsageError("--ro-tolerance wants seconds above 0, not \"" + text + "\"");
  return value;
}

int run_check_command(const Words& words, Io& io) {
  const Arguments args(words, kOptions);
  if (args.operands().empty()) throw UsageError("no job named");
  args.expect_operands(1, 1, "the job alone");
  CheckOptions options;
  options.job = args.operands()[0];
  if (auto stn = args.value("--stn")) options.stn = *stn;
  if (auto neh = args.value("--neh")) options.neh = *neh;
  if (auto first = args.value("--first")) {
    if (!options.neh) throw UsageError("--first goes with --neh");
    const long long n = whole_number_option("--first", *first);
    if (n < 1) throw UsageError("--first wants a record number of 1 or more");
    options.first = static_cast<double>(n);
  }
  if (auto tolerance = args.value("--ro-tolerance"))
    options.ro_tolerance = seconds_option(*tolerance);
  const std::string format = args.value("--format").value_or("text");
  if (format != "text" && format != "json")
    throw UsageError("unknown format \"" + format + "\" (text or json)");

  FileLayer layer = file_layer(io);
  options.files = &layer;
  const std::unique_ptr<CheckSink> report =
      format == "json" ? json_report(io.out) : text_report(io.out);
  return run_check(options, *report) ? kExitDone : kExitCheckFailed;
}

}  // namespace

const Subcommand kCheckCommand{"check", "check a job before its coordinates are handed on", kUsage,
                               run_check_command};

}  // namespace survey::cli
