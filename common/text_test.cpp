// Text helpers: positions from 1, the edges of every cut, CP437 upper-casing
// and the rounding of counts.
#include "common/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/tool_error.h"

namespace survey {
namespace {

TEST(Text, Position) {
  struct Case {
    const char* text;
    const char* needle;
    int start;
    int position;
  };
  const Case cases[] = {
      {"ABCABC", "BC", 1, 2},  {"ABCABC", "BC", 2, 2}, {"ABCABC", "BC", 3, 5},
      {"ABCABC", "BC", 6, 0},  {"ABCABC", "BC", 7, 0}, {"ABCABC", "X", 1, 0},
      {"ABC", "ABCD", 1, 0},   {"ABC", "", 1, 1},      {"ABC", "", 3, 3},
      {"ABC", "", 4, 0},       {"", "", 1, 0},         {"", "A", 1, 0},
      {"0=99 ! ", "! ", 1, 6}, {"ABC", "C", 3, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_position(c.text, c.needle, c.start), c.position)
        << "\"" << c.needle << "\" in \"" << c.text << "\" from " << c.start;
  }
}

TEST(Text, Cuts) {
  struct Case {
    std::string got;
    const char* expected;
  };
  const Case cases[] = {
      {text_mid("ABCDE", 1), "ABCDE"},   {text_mid("ABCDE", 3), "CDE"},
      {text_mid("ABCDE", 5), "E"},       {text_mid("ABCDE", 6), ""},
      {text_mid("ABCDE", 2, 2), "BC"},   {text_mid("ABCDE", 4, 9), "DE"},
      {text_mid("ABCDE", 2, 0), ""},     {text_mid("ABCDE", 9, 2), ""},
      {text_left("ABCDE", 2), "AB"},     {text_left("ABCDE", 0), ""},
      {text_left("ABCDE", 9), "ABCDE"},  {text_right("ABCDE", 2), "DE"},
      {text_right("ABCDE", 5), "ABCDE"}, {text_right("ABCDE", 9), "ABCDE"},
      {text_right("ABCDE", 0), ""},      {text_left("", 3), ""},
      {pad_right("AB", 4), "AB  "},      {pad_right("ABCDEF", 4), "ABCD"},
      {pad_right("", 2), "  "},          {pad_right("ABCD", 4), "ABCD"},
      {pad_right("ABCD", 0), ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].got, cases[i].expected) << "row " << i;
  }
}

TEST(Text, CutsKeepEveryByte) {
  const std::string bytes(
      "A\0\x1A\xFF"
      "B",
      5);
  EXPECT_EQ(text_mid(bytes, 2, 3), std::string("\0\x1A\xFF", 3));
  EXPECT_EQ(text_position(bytes, "\xFF"), 4);
}

TEST(Text, PositionsBeforeTheFirstAndNegativeCountsAreRefused) {
  const std::function<void()> calls[] = {
      [] { text_position("ABC", "B", 0); }, [] { text_mid("ABC", 0); },
      [] { text_mid("ABC", -1, 2); },       [] { text_mid("ABC", 1, -1); },
      [] { text_left("ABC", -1); },         [] { text_right("ABC", -1); },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    try {
      calls[i]();
      ADD_FAILURE() << "no error in row " << i;
    } catch (const ToolError& e) {
      EXPECT_EQ(e.number(), err::kIllegalFunctionCall) << "row " << i;
    }
  }
}

TEST(Text, UpperCase) {
  EXPECT_EQ(upper_case("abc xyz 09 {}`@[ ABC"), "ABC XYZ 09 {}`@[ ABC");
  EXPECT_EQ(upper_case("\x84\x94\x81\x82\xA4\x86\x87"), "\x8E\x99\x9A\x90\xA5\x8F\x80");
  // Accented letters without a pair in the table stay as they are.
  EXPECT_EQ(upper_case("\x83\x85\x88\xA0\xE1"), "\x83\x85\x88\xA0\xE1");
  EXPECT_EQ(upper_case(std::string("a\0b", 3)), std::string("A\0B", 3));
}

TEST(Text, WholeNumberRoundsHalvesToEven) {
  struct Case {
    double value;
    long long whole;
  };
  const Case cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4999, 2},
      {2.5001, 3},
      {-2.6, -3},
      {7, 7},
      {0, 0},
      {1e15, 1000000000000000LL},
      {4503599627370497.0, 4503599627370497LL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whole_number(c.value), c.whole) << "value " << c.value;
  }
}

TEST(Text, WholeNumberRefusesWhatNoCountCanBe) {
  for (double value : {std::nan(""), std::numeric_limits<double>::infinity(), -1e19, 1e300}) {
    try {
      whole_number(value);
      ADD_FAILURE() << "no error for " << value;
    } catch (const ToolError& e) {
      EXPECT_EQ(e.number(), err::kIllegalFunctionCall) << "value " << value;
    }
  }
}

TEST(Text, BreakAtBlanks) {
  struct Case {
    const char* text;
    std::size_t width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", 10, {""}},
      {"short words", 11, {"short words"}},
      {"short words", 10, {"short ", "words"}},
      {"one two three four", 9, {"one two ", "three ", "four"}},
      {"one two three four", 8, {"one two ", "three ", "four"}},
      {"a verylongword b", 5, {"a ", "verylongword ", "b"}},
      {"verylongword", 5, {"verylongword"}},
  };
  for (const Case& c : cases) EXPECT_EQ(break_at_blanks(c.text, c.width), c.lines) << c.text;
}

// The texts other software reads back: the shortest form gives back the
// very double (the neighbours of 0.1 included), the fixed form rounds.
TEST(Text, NumbersForOtherSoftware) {
  struct Case {
    double value;
    const char* shortest;
    const char* fixed3;
  };
  const Case cases[] = {
      {5040.5, "5040.5", "5040.500"},
      {0.1, "0.1", "0.100"},
      {0.30000000000000004, "0.30000000000000004", "0.300"},
      {1e-07, "1e-07", "0.000"},
      {-2.0006, "-2.0006", "-2.001"},
      {1.7976931348623157e308, "1.7976931348623157e+308", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortest_text(c.value), c.shortest) << c.shortest;
    EXPECT_EQ(std::stod(shortest_text(c.value)), c.value) << c.shortest;
    if (c.fixed3) {
      EXPECT_EQ(fixed_text(c.value, 3), c.fixed3) << c.shortest;
    }
  }
  EXPECT_EQ(fixed_text(1.7976931348623157e308, 0).size(), 309u);
}

}  // namespace
}  // namespace survey
