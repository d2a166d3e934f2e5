#include "survey/cli/arguments.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <ostream>

namespace survey::cli {

const OptionRule* find_option(std::span<const OptionRule> options, std::string_view name) {
  for (const OptionRule& option : options)
    if (option.name == name || (!option.alias.empty() && option.alias == name)) return &option;
  return nullptr;
}

bool looks_like_option(std::string_view word) {
  return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

Arguments::Arguments(const Words& words, std::span<const OptionRule> options) {
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_ended || !looks_like_option(word)) {
      operands_.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    const auto equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionRule* option = find_option(options, name);
    if (option == nullptr) throw UsageError("unknown option " + name);
    std::string value;
    if (option->takes_value) {
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
      } else if (i + 1 < words.size()) {
        value = words[++i];
      } else {
        throw UsageError("option " + name + " needs a value");
      }
    } else if (equals != std::string::npos) {
      throw UsageError("option " + name + " takes no value");
    }
    const std::string key(option->name);
    if (options_.contains(key)) throw UsageError("option " + key + " given twice");
    options_.emplace(key, value);
  }
}

bool Arguments::has(std::string_view name) const { return options_.find(name) != options_.end(); }

std::optional<std::string> Arguments::value(std::string_view name) const {
  const auto it = options_.find(name);
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

void Arguments::expect_operands(std::size_t min, std::size_t max, std::string_view wanted) const {
  const std::string after = std::string(": it wants ") + std::string(wanted);
  if (operands_.size() < min) throw UsageError("too few operands" + after);
  if (operands_.size() > max) throw UsageError("unexpected operand " + operands_[max] + after);
}

long long whole_number_option(std::string_view option, std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw UsageError(std::string(option) + " wants a whole number, not \"" + std::string(text) +
                     "\"");
  return value;
}

double decimal_option(std::string_view option, std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value))
    throw UsageError(std::string(option) + " wants a number, not \"" + copy + "\"");
  return value;
}

namespace {

bool asks_for_help(const Words& words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

}  // namespace

FileLayer file_layer(Io& io) {
  return {io.files,
          [&io](const std::string& line) { io.err << io.program << ": " << line << std::endl; }};
}

int run_subcommand(const Subcommand& command, const Words& words, Io& io) {
  if (asks_for_help(words)) {
    io.out << command.usage;
    return io.out.flush() ? kExitDone : kExitFile;
  }
  try {
    return command.run(words, io);
  } catch (const UsageError& e) {
    io.err << io.program << ": " << e.what() << "\n"
           << "Try '" << io.program << " --help' for the usage.\n";
    return kExitUsage;
  } catch (const FileError& e) {
    io.err << io.program << ": " << e.what() << "\n";
    return kExitFile;
  } catch (const std::bad_alloc&) {
    io.err << io.program << ": out of memory\n";
    return kExitFile;
  } catch (const std::exception& e) {
    // A failure the subcommand did not put in words of its own still ends
    // with a message and an exit status, never an abort.
    io.err << io.program << ": " << e.what() << "\n";
    return kExitFile;
  }
}

}  // namespace survey::cli
