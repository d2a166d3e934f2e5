#include "convert/pirloth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;

// Passes the gate, names JOB.MOS and OUT.RAW.
constexpr const char* kDialogue = "xJOB\nOUT.RAW\n";

TEST(Pirloth, EveryLineGetsOneBlankAndCrLf) {
  struct Case {
    const char* what;
    std::string input;
    std::string output;
  };
  const std::string long_line(300, 'L');
  const Case cases[] = {
      {"empty file", "", ""},
      {"two lines", "5=101 9=50.123\r\n5=102\r\n", "5=101 9=50.123 \r\n5=102 \r\n"},
      {"empty line", "\r\n", " \r\n"},
      {"last line without line end", "A\r\nB", "A \r\nB \r\n"},
      {"Ctrl-Z ends the data",
       "A\r\nB\r\n\x1a"
       "C\r\n",
       "A \r\nB \r\n"},
      {"LF alone ends a line", "A\nB\r\n", "A \r\nB \r\n"},
      {"LF CR is two line ends", "A\n\rB\n", "A \r\n \r\nB \r\n"},
      {"300 characters are two lines", long_line + "\r\n",
       std::string(255, 'L') + " \r\n" + std::string(45, 'L') + " \r\n"},
      {"binary bytes pass unchanged", std::string("\x01\xff\x80=\t", 5) + "\r\n",
       std::string("\x01\xff\x80=\t ", 6) + "\r\n"},
  };
  for (const Case& c : cases) {
    TestTool t(kDialogue);
    t.put_file("JOB.MOS", c.input);
    ASSERT_EQ(run_pirloth(t.tool()), 0) << c.what;
    EXPECT_EQ(t.file("OUT.RAW"), c.output) << c.what;
  }
}

TEST(Pirloth, DialogueOnScreenAndClearedAtTheEnd) {
  TestTool t(kDialogue);
  t.put_file("JOB.MOS", "2=STN1 3=1.5\r\n");
  ASSERT_EQ(run_pirloth(t.tool()), 0);
  // The stream holds the whole dialogue: banner, one blank line, the gate,
  // two blank lines, both prompts with their echo, then the copied line.
  EXPECT_NE(t.stream().find("*              ( transfer MOS File for reduction )"
                            "                       *\n*" +
                            std::string(72, ' ') + "*\n\n" + std::string(74, '*') +
                            "\n\n  Press a key to Continue..........( Q ) to Exit\n\n\n"
                            "MOS Filename =? JOB\nNEW Filename =? OUT.RAW\n2=STN1 3=1.5\n"),
            std::string::npos)
      << t.stream();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(t.row(row), "") << "row " << row;
}

TEST(Pirloth, NamesAreUpperCasedAndMosAppended) {
  TestTool t("x job\nout.raw\n");
  t.put_file("JOB.MOS", "1=2\r\n");
  ASSERT_EQ(run_pirloth(t.tool()), 0);
  EXPECT_EQ(t.file("OUT.RAW"), "1=2 \r\n");
}

TEST(Pirloth, MissingInputStopsBeforeTheOutputIsTouched) {
  TestTool t(kDialogue);
  t.put_file("OUT.RAW", "keep me");
  EXPECT_EQ(run_pirloth(t.tool()), 53);
  EXPECT_EQ(t.file("OUT.RAW"), "keep me");
  EXPECT_NE(t.stream().find("\nError 53  at pgm-ctr: "), std::string::npos) << t.stream();
}

TEST(Pirloth, EndOfInputAtAPromptIsErrorSixtyTwo) {
  TestTool t("xJOB");
  EXPECT_EQ(run_pirloth(t.tool()), 62);
}

}  // namespace
}  // namespace survey

namespace survey {
namespace {

// The README shows the error stop of a missing MOS file: it must be the one
// a user gets, location and words included.
TEST(Pirloth, ReadmeErrorStopExampleIsWhatTheUserSees) {
  const std::string readme = testing::read_bytes(testing::source_dir() / "README.md");
  const std::string indent = "\n    ";
  const std::size_t stop_line = readme.find(indent + "Error 53  at pgm-ctr: ");
  ASSERT_NE(stop_line, std::string::npos);
  const std::size_t words_line = readme.find(indent, stop_line + 1);
  const std::size_t block_end = readme.find('\n', words_line + 1);
  ASSERT_NE(block_end, std::string::npos);
  const std::string stop = readme.substr(stop_line + indent.size(),
                                         words_line - stop_line - indent.size());
  std::string words = readme.substr(words_line + indent.size(),
                                    block_end - words_line - indent.size());
  const std::string example_dir = "/home/ann/jobs";
  ASSERT_NE(words.find(example_dir), std::string::npos) << words;

  testing::TestTool t("xNOSUCH\nOUT.RAW\n");
  EXPECT_EQ(run_pirloth(t.tool()), err::kFileNotFound);
  words.replace(words.find(example_dir), example_dir.size(), t.dir().string());
  // On the screen the location has its print form's trailing blank, and a
  // long line wraps at column 80.
  std::string expected = stop + " " + words;
  std::string shown = t.stream().substr(std::min(t.stream().find("Error 53"), t.stream().size()));
  std::erase(shown, '\n');
  EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace survey
