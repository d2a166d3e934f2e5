// What every file tool shares: Q or q at the gate ends the run at once with
// nothing read, written, printed or asked, and no closing pause.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert/pirloth.h"
#include "convert/sulvane.h"
#include "export/dorvanti.h"
#include "rawread/forlundi.h"
#include "reduce/quenzia.h"
#include "tests/support/job_fixtures.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;
using Files = std::map<std::string, std::string>;

// The files of a directory with their bytes.
Files files_of(const TestTool& t) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(t.dir()))
    files[entry.path().filename().string()] =
        entry.is_directory() ? "<dir>" : t.file(entry.path().filename().string());
  return files;
}

struct ToolCase {
  const char* name;
  int (*run)(Tool&);
  std::string_view gate;
  int gate_row;
  Files files;          // an input for the run the dialogue would make
  std::string dialogue;  // the keys after the gate key
};

const std::vector<ToolCase>& tools() {
  static const std::vector<ToolCase> kTools = {
      {"sulvane", run_sulvane, "  Press a key to Continue..........( Q ) to Exit", 13, {{"JOB1.JOB", "9=1\r\n"}}, "Y\nJOB1\nOUT.RAW\n"},
      {"pirloth", run_pirloth, "  Press a key to Continue..........( Q ) to Exit", 9, {{"JOB.MOS", "1=2\r\n"}}, "JOB\nOUT.RAW\n"},
      {"forlundi", run_forlundi, "  Press a key to Continue..........( Q ) to Exit", 13, {{"RAW", "2=S \r\n"}}, ""},
      {"quenzia", run_quenzia, "Press any key to continue............( Q ) to exit ", 13, {}, ""},
      {"dorvanti",
       run_dorvanti,
       "Press any key to continue................( Q ) to Exit",
       10,
       {{"JOB.NEH", testing::neh_bytes({{1, 2, 3}})},
        {"PCOD.TXT", testing::code_table('P')},
        {"ACBK.TXT", testing::code_table('A')}},
       "JOB\n\n"},
  };
  return kTools;
}

TEST(EveryTool, QuitAtTheGateTouchesNothing) {
  for (const ToolCase& tool : tools()) {
    for (const char* key : {"Q", "q"}) {
      SCOPED_TRACE(std::string(tool.name) + " " + key);
      TestTool t(key + tool.dialogue);
      for (const auto& [name, bytes] : tool.files) t.put_file(name, bytes);
      EXPECT_EQ(tool.run(t.tool()), 0);
      EXPECT_EQ(files_of(t), tool.files);
      EXPECT_EQ(t.clock().waited, 0);
      EXPECT_TRUE(t.printer().lines.empty());
      // The gate is the last thing shown: its line, and nothing after it.
      EXPECT_EQ(t.row(tool.gate_row), tool.gate.substr(0, tool.gate.find_last_not_of(' ') + 1));
      EXPECT_EQ(t.row(tool.gate_row + 1), "");
      EXPECT_TRUE(t.stream().ends_with(std::string(tool.gate) + "\n")) << t.stream();
    }
  }
}

// A name that stands for a directory where the tool writes its output is
// the error stop 75, and the directory stays as it was.
TEST(EveryTool, AnOutputThatIsADirectoryIs75) {
  struct Case {
    const char* tool;
    int (*run)(Tool&);
    std::string keys;
    Files files;
    const char* output;
  };
  const Case cases[] = {
      {"pirloth", run_pirloth, "xJOB\nOUT.RAW\n", {{"JOB.MOS", "1=2\r\n"}}, "OUT.RAW"},
      {"dorvanti", run_dorvanti, "x JOB\n\n", tools()[4].files, "JOB.XYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    TestTool t(c.keys);
    for (const auto& [name, bytes] : c.files) t.put_file(name, bytes);
    std::filesystem::create_directory(t.dir() / c.output);
    Files before = files_of(t);
    EXPECT_EQ(c.run(t.tool()), 75);
    EXPECT_NE(t.stream().find("\nError 75  at pgm-ctr: "), std::string::npos) << t.stream();
    EXPECT_TRUE(std::filesystem::is_empty(t.dir() / c.output));
    EXPECT_EQ(files_of(t), before);
  }
}

}  // namespace
}  // namespace survey
