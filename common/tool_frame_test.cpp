#include "common/tool_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/tool_error.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;

// The banner box: 74 columns, stars on lines 1 and 7, and the blank counts
// around the texts of lines 2 to 4 that place them at their columns.
struct BannerCase {
  ToolId id;
  const char* name;
  int blanks[3][2];  // lines 2-4: blanks after the leading "*", before the closing "*"
};

const BannerCase kBanners[] = {
    {ToolId::forlundi, "FORLUNDI", {{50, 9}, {25, 31}, {8, 11}}},
    {ToolId::quenzia, "QUENZIA", {{51, 8}, {26, 31}, {20, 21}}},
    {ToolId::dorvanti, "DORVANT", {{51, 9}, {27, 30}, {15, 12}}},
    {ToolId::sulvane, "SULVANE", {{50, 9}, {25, 32}, {11, 12}}},
    {ToolId::pirloth, "PIRLOTH", {{50, 9}, {25, 32}, {14, 23}}},
};

TEST(Banner, BoxLinesAndColumnsOfEveryTool) {
  for (const BannerCase& c : kBanners) {
    TestTool t("");
    print_banner(t.tool(), c.id);
    const std::string stars(74, '*');
    EXPECT_EQ(t.row(1), stars) << c.name;
    EXPECT_EQ(t.row(5), "*" + std::string(72, ' ') + "*") << c.name;
    EXPECT_EQ(t.row(6), "") << c.name;
    EXPECT_EQ(t.row(7), stars) << c.name;
    for (int line = 2; line <= 4; ++line) {
      const std::string row = t.row(line);
      ASSERT_EQ(row.size(), 74u) << c.name << " line " << line;
      EXPECT_EQ(row.front(), '*');
      EXPECT_EQ(row.back(), '*');
      const auto text_start = row.find_first_not_of(' ', 1);
      const auto text_end = row.find_last_not_of(' ', 72);
      EXPECT_EQ(static_cast<int>(text_start) - 1, c.blanks[line - 2][0]) << c.name << line;
      EXPECT_EQ(72 - static_cast<int>(text_end), c.blanks[line - 2][1]) << c.name << line;
    }
    EXPECT_NE(t.row(3).find(std::string("PROGRAM ") + c.name), std::string::npos);
    EXPECT_EQ(t.console().screen().cursor_row(), 8) << c.name;
    EXPECT_EQ(t.console().screen().cursor_column(), 1) << c.name;
  }
}

TEST(Banner, SubtitlesAndDateTexts) {
  TestTool t("");
  print_banner(t.tool(), ToolId::dorvanti);
  EXPECT_NE(t.row(2).find("Date:1/09/98"), std::string::npos);
  EXPECT_NE(t.row(4).find("( Trans NEH Files to new File in XYZ format )"), std::string::npos);
}

TEST(Notes, QuenziaNoteBlockAndGateInOrder) {
  TestTool t("x");
  ASSERT_TRUE(start_tool(t.tool(), ToolId::quenzia));
  EXPECT_EQ(t.row(8), "");
  EXPECT_EQ(t.row(9), "   Note:");
  EXPECT_EQ(t.row(10), "          This program must run with FRD File");
  EXPECT_EQ(t.row(11), "          which located in same Path with DAT File");
  EXPECT_EQ(t.row(12), "");
  // The gate line ends in one blank; the row text drops trailing blanks, so
  // look at the stream, which carries the line as printed.
  EXPECT_NE(t.stream().find("Press any key to continue............( Q ) to exit \n"),
            std::string::npos);
  EXPECT_EQ(t.console().screen().cursor_row(), 14);
}

TEST(Gate, OnlyQuitKeysEndTheTool) {
  struct Case {
    const char* keys;
    bool goes_on;
  };
  const Case cases[] = {
      {"Q", false},
      {"q", false},
      {"x", true},
      {"\n", true},
      {" ", true},
      {"\x1bOP", true} /* F1 */,
      {"\x1b[A", true} /* Up */,
  };
  for (const Case& c : cases) {
    TestTool t(c.keys);
    EXPECT_EQ(start_tool(t.tool(), ToolId::pirloth), c.goes_on) << "keys " << c.keys;
  }
}

TEST(Gate, KeyIsNotEchoed) {
  TestTool t("z");
  ASSERT_TRUE(start_tool(t.tool(), ToolId::pirloth));
  EXPECT_EQ(t.row(10), "");
  EXPECT_EQ(t.stream().find('z'), std::string::npos);
}

TEST(Prompt, AnswerRulesAndLineEditor) {
  struct Case {
    std::string keys;
    std::string answer;
  };
  const Case cases[] = {
      {"JOB\n", "JOB"},
      {"  C:\\SURVEY\\JOB\n", "C:\\SURVEY\\JOB"},
      {"\t\tA\n", "A"},
      {"A,B\n", "A"},
      {"\"A,B\" rest\n", "A,B"},
      {"\"open quote\n", "open quote"},
      {"Y \n", "Y "},
      {"\n", ""},
      {"AB\b\n", "A"},
      {"AB\x7f\n", "A"},
      {"\b\bA\n", "A"},
      {"ABC\x1b[DD\n", "ABD"},  // Left removes the last character
      {"ABC\x1bX\n", "X"},      // Esc removes the whole line
      {std::string(300, 'a') + "\n", std::string(255, 'a')},
      {std::string(255, 'a') + "\bb\n", std::string(254, 'a') + "b"},
      {"A\x1b[BB\n", std::string("A\0B", 3)},  // Down is stored as code 0
  };
  for (const Case& c : cases) {
    TestTool t(c.keys);
    EXPECT_EQ(prompt_line(t.tool(), "Name="), c.answer) << "keys " << c.keys;
  }
}

TEST(Prompt, EchoAndQuestionMark) {
  TestTool t("AB\bC\nX\n");
  prompt_line(t.tool(), "DAT File Name=");
  prompt_line(t.tool(), "Name of  DAT File=", false);
  EXPECT_EQ(t.row(1), "DAT File Name=? AC");
  EXPECT_EQ(t.row(2), "Name of  DAT File=X");
  EXPECT_EQ(t.console().screen().cursor_row(), 3);
}

TEST(Prompt, BackspaceOnEmptyLineKeepsThePrompt) {
  TestTool t("\b\b\n");
  EXPECT_EQ(prompt_line(t.tool(), "N="), "");
  EXPECT_EQ(t.row(1), "N=?");
}

// The number questions of the tools: a coordinate (N=, E=), a height (H=)
// and the export's start point number. An answer that is not wholly a number
// is asked again after a line saying why; the keys then bring a good answer.
TEST(Prompt, NumberQuestionsAskAgainUntilTheAnswerIsANumber) {
  const NumberQuestion coordinate{"N=", "5040.5", std::nullopt, true};
  const NumberQuestion height{"H=", "50.9", 0.0};
  const NumberQuestion start{"Start Point Number =", "100", 0.0};
  struct Case {
    const NumberQuestion& question;
    const char* keys;
    double value;
    const char* refusal;  // the line shown before the question is asked again
  };
  const Case cases[] = {
      {coordinate, "5040.5\n", 5040.5, nullptr},
      {coordinate, " -3E2 \n", -300, nullptr},
      {coordinate, "+.5\n", 0.5, nullptr},
      {coordinate, "7.\n", 7, nullptr},
      {coordinate, "1.5D+2\n", 150, nullptr},
      {coordinate, "5040,5\n1\n", 1, "5040,5 is not a number: type it with a point, as 5040.5"},
      {coordinate, "9O.25\n1\n", 1,
       "9O.25 is not a number: type the digit 0, not the letter O, as 90.25"},
      {coordinate, "abc\n1\n", 1,
       "abc is not a number: type digits with at most one point, as 5040.5"},
      {coordinate, "1 2\n1\n", 1,
       "1 2 is not a number: type digits with at most one point, as 5040.5"},
      {coordinate, "1.2.3\n1\n", 1,
       "1.2.3 is not a number: type digits with at most one point, as 5040.5"},
      {coordinate, "5E\n1\n", 1,
       "5E is not a number: type digits with at most one point, as 5040.5"},
      {coordinate, "1E999\n1\n", 1,
       "1E999 is not a number: type digits with at most one point, as 5040.5"},
      {coordinate, "\n1\n", 1, "An empty answer is no coordinate: type it, as 5040.5"},
      {coordinate, "  \n1\n", 1, "An empty answer is no coordinate: type it, as 5040.5"},
      {coordinate, "0\n1\n", 1, "0 is no coordinate, it means not found: type it, as 5040.5"},
      {coordinate, "-0.00\n1\n", 1, "0 is no coordinate, it means not found: type it, as 5040.5"},
      {height, "\n", 0, nullptr},
      {height, "0\n", 0, nullptr},
      {height, "50.9\n", 50.9, nullptr},
      {height, "50,9\n2\n", 2, "50,9 is not a number: type it with a point, as 50.9"},
      {start, "\n", 0, nullptr},
      {start, "-7.5\n", -7.5, nullptr},
      {start, "ten\n10\n", 10, "ten is not a number: type digits with at most one point, as 100"},
  };
  for (const Case& c : cases) {
    TestTool t(c.keys);
    EXPECT_EQ(prompt_number(t.tool(), c.question), c.value) << "keys " << c.keys;
    const std::string prompt = std::string(c.question.prompt) + "? ";
    std::string keys = c.keys;
    const std::string first = keys.substr(0, keys.find('\n'));
    const std::string expected = c.refusal == nullptr ? prompt + first + "\n"
                                                      : prompt + first + "\n" + c.refusal + "\n" +
                                                            prompt + keys.substr(first.size() + 1);
    // The last line break is still held: nothing has been printed after it.
    EXPECT_EQ(t.stream() + "\n", expected) << "keys " << c.keys;
  }
}

TEST(Prompt, EndOfInputIsErrorSixtyTwo) {
  TestTool t("AB");
  try {
    prompt_line(t.tool(), "N=");
    FAIL() << "no error stop";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.number(), err::kInputPastEnd);
  }
}

TEST(Printer, OnlyExactlyYSwitchesItOn) {
  struct Case {
    const char* keys;
    bool on;
  };
  const Case cases[] = {{"y\n", true},    {"Y\n", true}, {" Y\n", true}, {"Y \n", false},
                        {"yes\n", false}, {"\n", false}, {"n\n", false}};
  for (const Case& c : cases) {
    TestTool t(c.keys);
    EXPECT_EQ(ask_printer(t.tool(), ToolId::forlundi), c.on) << "keys " << c.keys;
    EXPECT_EQ(t.row(1).substr(0, 41), "Are You sure Printer is ON LINE ? (Y/N)=?");
  }
}

// A printer that cannot take a listing is found at the question itself,
// and the stop names the line of the tool that asked; after any answer but
// yes the printer is not asked at all.
TEST(Printer, RefusedAtTheQuestionOnlyWhenSwitchedOn) {
  for (const int refusal : {err::kDeviceIoError, err::kOutOfPaper, err::kDeviceTimeout}) {
    TestTool t("Y\n");
    t.printer().refuses_with = refusal;
    int line = 0;
    try {
      line = __LINE__ + 1;
      ask_printer(t.tool(), ToolId::quenzia);
      ADD_FAILURE() << "no stop for " << refusal;
    } catch (const ToolError& e) {
      EXPECT_EQ(e.number(), refusal);
      EXPECT_EQ(e.location(), line);
      EXPECT_NE(e.words().find("answer N"), std::string::npos) << e.words();
      EXPECT_NE(e.words().find("SURVEY_LPT1"), std::string::npos) << e.words();
    }
    EXPECT_TRUE(t.printer().lines.empty());
  }
  TestTool off("n\n");
  off.printer().refuses_with = err::kDeviceIoError;
  EXPECT_FALSE(ask_printer(off.tool(), ToolId::quenzia));
}

TEST(ErrorStop, PrintsNumberAndLocationAfterALineBreak) {
  TestTool t("");
  const int number = run_tool(t.tool(), [](Tool& tool) {
    tool.console.print("half a line");
    error_stop(err::kFileNotFound);
  });
  EXPECT_EQ(number, err::kFileNotFound);
  EXPECT_EQ(t.row(1), "half a line");
  const std::string stop = t.row(2);
  EXPECT_EQ(stop.rfind("Error 53  at pgm-ctr: ", 0), 0u) << stop;
  EXPECT_GT(std::stoi(stop.substr(22)), 0);
  EXPECT_TRUE(t.printer().finished);
}

TEST(ErrorStop, NamesTheFileThatKeepsAFailedListing) {
  struct FailingPrinter : testing::CapturePrinter {
    void print_line(std::string_view line, std::source_location where) override {
      CapturePrinter::print_line(line, where);
      error_stop(err::kOutOfPaper);
    }
    std::string fallback_file() const override { return lines.empty() ? "" : "FORLUNDI.PRN"; }
  } printer;
  TestTool t("");
  Tool tool{t.console(), printer, t.names(), t.clock()};
  EXPECT_EQ(run_tool(tool, [](Tool& tool) { tool.printer.print_line("listing"); }), 27);
  EXPECT_EQ(t.row(2), "Printer listing kept in FORLUNDI.PRN");
  EXPECT_EQ(t.row(3).rfind("Error 27  at pgm-ctr: ", 0), 0u) << t.row(3);
}

TEST(Pause, ShowsTheScreenBeforeItWaits) {
  TestTool t("");
  struct SeeingClock : Clock {
    void pause(std::chrono::microseconds duration) override {
      seen = stream();
      waited +=
          static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    }
    std::function<std::string()> stream;
    std::string seen;
    int waited = 0;
  } clock;
  clock.stream = [&] { return t.stream(); };
  Tool tool{t.console(), t.printer(), t.names(), clock};
  tool.console.print("End of Program");
  pause_seconds(tool, 2);
  EXPECT_EQ(clock.seen, "End of Program");
  EXPECT_EQ(clock.waited, 2);
}

TEST(ErrorStop, NormalEndFinishesThePrinterJob) {
  TestTool t("");
  EXPECT_EQ(run_tool(t.tool(), [](Tool& tool) { tool.printer.print_line("listing"); }), 0);
  EXPECT_TRUE(t.printer().finished);
  EXPECT_EQ(t.printer().lines.size(), 1u);
}

}  // namespace
}  // namespace survey
