// Fuzz target: the companion's command-line parser from any words (the
// input's lines). A command line is refused with a UsageError, or splits
// into operands and options so that every option of the table it names is
// there with its value, every operand is a word of the line that is no
// option (or came after "--"), and nothing else.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "survey/cli/arguments.h"

using survey::fuzzing::require;
using survey::fuzzing::shown;

namespace {

constexpr survey::cli::OptionRule kOptions[] = {
    {"--format", true, "-f"},   {"--job", true}, {"--labels", true}, {"--quiet", false, "-q"},
    {"--spatial-index", false},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cli = survey::cli;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  cli::Words words;
  while (!input.empty() && words.size() < 64) {
    const auto end = input.find('\n');
    words.emplace_back(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  try {
    const cli::Arguments args(words, kOptions);
    // Each operand is a word of the line, in order.
    std::size_t at = 0;
    for (const std::string& operand : args.operands()) {
      while (at < words.size() && words[at] != operand) ++at;
      require(at < words.size(), "an operand that is no word of the line: " + shown(operand));
      ++at;
    }
    for (const cli::OptionRule& rule : kOptions) {
      const std::optional<std::string> value = args.value(rule.name);
      require(value.has_value() == args.has(rule.name), "has and value disagree");
      if (!rule.takes_value) require(!value || value->empty(), "a flag with a value");
      // An alias is the option: it is found under the option's name only.
      if (!rule.alias.empty()) require(!args.has(rule.alias), "an alias kept as an option");
    }
  } catch (const survey::companion::UsageError& e) {
    require(std::string_view(e.what()).size() > 0, "a refusal without words");
  }
  // The number options refuse in words, never otherwise.
  for (const std::string& word : words) {
    try {
      (void)cli::whole_number_option("--first", word);
    } catch (const survey::companion::UsageError&) {
    }
    try {
      const double value = cli::decimal_option("--scale", word);
      require(std::isfinite(value), "a decimal option that is not finite: " + shown(word));
    } catch (const survey::companion::UsageError&) {
    }
  }
  return 0;
}
