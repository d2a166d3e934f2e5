// The command line of the companion program `survey`: one table row per
// subcommand, the shared option parser, and the two failures a subcommand
// reports instead of aborting.
//
// A subcommand is a function of its own file that takes the words after
// its name and the output streams and returns the exit status. It throws
// UsageError for a wrong call (exit 2, the message and a hint at --help on
// standard error) and FileError when a file could not be read or written
// or holds what it must not (exit 3); both are caught once, in
// run_survey. Exit 1 is kept for a check that finds faults.
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "survey/io/errors.h"
#include "survey/io/files.h"

// The command line speaks of the companion's model by its own names.
namespace survey::cli {
using namespace survey::companion;
}  // namespace survey::cli

namespace survey::cli {

// Where a subcommand writes: `out` for its results (a listing, --help),
// `err` for progress and messages, which start with `program` ("survey
// export: ...").
struct Io {
  std::ostream& out;
  std::ostream& err;
  std::string program;
  // Where the files are (the tests' own in memory, or the host's).
  FileSystem& files = host_file_system();
};

// The file layer of a subcommand: `io`'s files, and the lines it shows while
// it waits for another program on standard error.
FileLayer file_layer(Io& io);

using Words = std::vector<std::string>;
using RunFunction = int (*)(const Words& words, Io& io);

struct Subcommand {
  std::string_view name;
  std::string_view summary;  // one line for `survey --help`
  std::string_view usage;    // the text of `survey NAME --help`
  RunFunction run;
};

// An option a subcommand accepts: "--labels" or "-f"; with a value given
// as the next word or after "=" ("--labels=none").
struct OptionRule {
  std::string_view name;
  bool takes_value = false;
  std::string_view alias = {};  // a second spelling ("-f" for "--format")
};

// The row of `options` that `name` ("--format" or "-f") spells; none: null.
const OptionRule* find_option(std::span<const OptionRule> options, std::string_view name);
// Whether a word is an option rather than an operand: it starts with "-"
// and is not "-" alone nor a negative number.
bool looks_like_option(std::string_view word);

// The words split into operands and options. An option the table does not
// name, a value missing after an option, or the same option twice is a
// UsageError; "--" ends the options.
class Arguments {
 public:
  Arguments(const Words& words, std::span<const OptionRule> options);

  const Words& operands() const { return operands_; }
  bool has(std::string_view name) const;
  std::optional<std::string> value(std::string_view name) const;
  // Exactly `min` to `max` operands, else a UsageError that says what is
  // wanted (`wanted`: "NEH and OUT").
  void expect_operands(std::size_t min, std::size_t max, std::string_view wanted) const;

 private:
  Words operands_;
  std::map<std::string, std::string, std::less<>> options_;
};

// A whole number from an option's text ("--first 12"); anything else is a
// UsageError naming the option.
long long whole_number_option(std::string_view option, std::string_view text);
// A finite decimal number from an option's text; anything else is a
// UsageError naming the option.
double decimal_option(std::string_view option, std::string_view text);

// The program: `survey --help`, `survey SUBCOMMAND --help`, or the
// subcommand's run, with its errors turned into messages and exit statuses.
int run_survey(const Words& args, std::ostream& out, std::ostream& err,
               FileSystem& files = host_file_system());

// `stnfile`, the older name of `survey stn`: the same words, its own name in
// the messages, and exit 1 (not 3) when a file fails.
int run_stnfile(const Words& args, std::ostream& out, std::ostream& err);

// Runs one subcommand row with the error handling of run_survey.
int run_subcommand(const Subcommand& command, const Words& words, Io& io);

}  // namespace survey::cli
