// The command line of the suite's programs: --help and --version answer on
// standard output with exit status 0, any other argument is named on
// standard error with the usage after it and exit status 2, and none of them starts the dialogue
// (the programs run here with no keys: a dialogue would stop with error 62
// at its first key).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_tool.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a built program with `args`, standard input empty, standard output
// and error each kept in a file of their own, in a scratch folder.
Outcome run_program(const std::string& program, const std::vector<std::string>& args) {
  const testing::TempDir scratch;
  const fs::path out_file = scratch.path() / "out", err_file = scratch.path() / "err";
  const std::string path = (testing::bin_dir() / program).string();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(scratch.path().c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  Outcome outcome;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return outcome;
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  outcome.out = read_bytes(out_file);
  outcome.err = read_bytes(err_file);
  return outcome;
}

// The version the package's changelog names first: "survey-pipeline (1.2.3) ...".
std::string changelog_version() {
  std::ifstream changelog(testing::source_dir() / "packaging" / "changelog");
  std::string top;
  std::getline(changelog, top);
  const std::size_t open = top.find('('), close = top.find(')');
  return open == std::string::npos || close == std::string::npos
             ? ""
             : top.substr(open + 1, close - open - 1);
}

const char* const kDialoguePrograms[] = {"sulvane", "pirloth",  "forlundi",
                                         "quenzia", "dorvanti", "kvtw"};

class CommandLine : public ::testing::TestWithParam<const char*> {};

TEST_P(CommandLine, HelpVersionAndAWrongArgument) {
  const std::string program = GetParam();
  const Outcome help = run_program(program, {"--help"});
  EXPECT_EQ(help.exit_code, 0) << help.out << help.err;
  EXPECT_EQ(help.out.rfind("Usage: " + program + " [--help | --version]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Settings:"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("SURVEY_"), std::string::npos) << help.out;
  EXPECT_TRUE(help.out.ends_with("Manual: man " + program + "\n")) << help.out;
  EXPECT_EQ(help.err, "");

  const std::string version = changelog_version();
  ASSERT_NE(version, "") << "no version in packaging/changelog";
  const Outcome shown = run_program(program, {"--version"});
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.out, program + " (survey-pipeline) " + version + "\n");
  EXPECT_EQ(shown.err, "");

  // Anything else: a file name, an unknown option, a second word, a
  // near miss. A line naming it and the usage go to standard error, nothing
  // to the output (no banner: the dialogue does not start).
  struct Wrong {
    std::vector<std::string> args;
    std::string named;
  };
  const Wrong wrong[] = {{{"SITE.RAW"}, "SITE.RAW"},
                         {{"-x"}, "-x"},
                         {{"--help", "SITE"}, "SITE"},
                         {{"--versions"}, "--versions"},
                         {{"-h"}, "-h"},
                         {{""}, "\"\""},
                         {{"--help", "--version"}, "--version"},
                         {{"--bogus", "--help"}, "--bogus"}};
  for (const Wrong& w : wrong) {
    const Outcome refused = run_program(program, w.args);
    EXPECT_EQ(refused.exit_code, 2) << program << " " << w.args[0];
    EXPECT_EQ(refused.out, "") << program << " " << w.args[0];
    EXPECT_EQ(refused.err, program + ": unknown argument " + w.named + "\n" + help.out)
        << program << " " << w.args[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLine, ::testing::ValuesIn(kDialoguePrograms),
                         [](const auto& info) { return std::string(info.param); });

// The companion program and its older name give their version the same way.
TEST(CommandLine, CompanionProgramsGiveTheirVersion) {
  for (const std::string program : {"survey", "stnfile"}) {
    const Outcome shown = run_program(program, {"--version"});
    EXPECT_EQ(shown.exit_code, 0) << program;
    EXPECT_EQ(shown.out, program + " (survey-pipeline) " + changelog_version() + "\n");
  }
}

// The subcommands `survey --help` lists: the lines under "Subcommands:" up
// to the first empty one, each "  NAME  what it does".
std::vector<std::string> companion_subcommands() {
  const std::string help = run_program("survey", {"--help"}).out;
  std::vector<std::string> names;
  std::size_t at = help.find("\nSubcommands:\n");
  if (at == std::string::npos) return names;
  for (at = help.find('\n', at + 1) + 1; at < help.size() && help[at] != '\n';) {
    const std::size_t end = std::min(help.find('\n', at), help.size());
    const std::size_t first = help.find_first_not_of(' ', at);
    names.push_back(help.substr(first, help.find(' ', first) - first));
    at = end + 1;
  }
  return names;
}

// Help is read on the office's 80-column terminal: no line of any program's
// or subcommand's usage may wrap.
TEST(CommandLine, EveryHelpFitsEightyColumns) {
  std::vector<std::vector<std::string>> calls;
  for (const char* program : kDialoguePrograms) calls.push_back({program, "--help"});
  calls.push_back({"survey", "--help"});
  for (const std::string& sub : companion_subcommands()) calls.push_back({"survey", sub, "--help"});
  calls.push_back({"stnfile", "--help"});
  for (const auto& call : calls) {
    const Outcome shown = run_program(call[0], {call.begin() + 1, call.end()});
    const std::string text = shown.out + shown.err;
    EXPECT_FALSE(text.empty()) << call[0] << " " << call.back();
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      EXPECT_LE(end - start, 80u) << call[0] << " " << call[1] << ": "
                                  << text.substr(start, end - start);
      start = end + 1;
    }
  }
}

// In the help of the subcommands that read linework, the shared options
// and the subcommand's own begin their descriptions in one column.
TEST(CommandLine, LineworkOptionsAlignWithTheOthers) {
  for (const char* sub : {"export", "plot"}) {
    const std::string help = run_program("survey", {sub, "--help"}).out;
    std::vector<std::size_t> columns;
    std::string lines;
    std::size_t start = 0;
    while (start < help.size()) {
      const std::size_t end = std::min(help.find('\n', start), help.size());
      const std::string line = help.substr(start, end - start);
      start = end + 1;
      if (!line.starts_with("  -")) continue;
      const std::size_t gap = line.find("  ", 2);
      if (gap == std::string::npos) continue;  // the option alone, its words below
      columns.push_back(line.find_first_not_of(' ', gap));
      lines += line + "\n";
    }
    ASSERT_GE(columns.size(), 8u) << sub << "\n" << help;
    EXPECT_EQ(std::count(columns.begin(), columns.end(), columns.front()),
              static_cast<long>(columns.size()))
        << sub << "\n"
        << lines;
  }
}

}  // namespace
}  // namespace survey
