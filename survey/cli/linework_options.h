// The options of every subcommand that reads linework (export, plot), and
// the source of points and lines they describe.
#pragma once

#include <filesystem>
#include <optional>

#include "survey/cli/arguments.h"
#include "survey/io/linework.h"

namespace survey::cli {

// The options every subcommand that reads linework takes: --codes DIR,
// --job JOB, --first N, --points N-M. JOB is the job's FRD file, or the job
// name that B.FRD belongs to.
extern const OptionRule kLineworkOptions[4];
// A subcommand's own options and those: the one way to add them.
std::vector<OptionRule> with_linework_options(std::span<const OptionRule> own);
// The source for the NEH file `neh` and those options of `args`; a wrong
// value is a UsageError.
LineworkSource linework_source(const std::filesystem::path& neh, const Arguments& args,
                               FileSystem& files = host_file_system());

// The value of --stn, the known points that give the job's reference
// objects their coordinates; a UsageError when there is no job.
std::optional<std::filesystem::path> stn_option(const Arguments& args, bool with_job);

// The --help text of those options, a string literal to put into a
// subcommand's usage text; PAD is the blanks that move their descriptions
// to the column of the subcommand's own (column 18 with PAD "").
#define SURVEY_LINEWORK_OPTIONS_HELP(PAD)                      \
  "  --codes DIR     " PAD                                     \
  "PCOD.TXT and ACBK.TXT are in DIR (default: beside NEH)\n"   \
  "  --job JOB       " PAD                                     \
  "the job's FRD file (or the job B of B.FRD): its stations\n" \
  "                  " PAD                                     \
  "say where a line left open at a station's end ends\n"       \
  "  --first N       " PAD                                     \
  "the job's first point is NEH record N (default 1)\n"        \
  "  --points N-M    " PAD "NEH records N to M only (N- : from N on)\n"

}  // namespace survey::cli
