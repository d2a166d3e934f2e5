#include "common/code_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/tool_error.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;

// "T1","T2",... one item per line, `count` of them.
std::string table_text(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "T" + std::to_string(i) + "\r\n";
  return text;
}

int error_of(const TestTool& t, std::string_view name) {
  return testing::error_of([&] { load_code_table(t.names(), name); });
}

TEST(CodeTable, ReadsSixtyItemsInOrderAndNoMore) {
  TestTool t("");
  t.put_file("PCOD.TXT", table_text(61) + "not an item");
  const CodeTable table = load_code_table(t.names(), kPointCodeTableName);
  ASSERT_EQ(table.size(), 60u);
  EXPECT_EQ(table.front(), "T1");
  EXPECT_EQ(table[15], "T16");
  EXPECT_EQ(table.back(), "T60");
}

TEST(CodeTable, ItemsFollowTheCommaAndQuoteRules) {
  TestTool t("");
  // Items on one line, a quoted one holding a comma, blanks kept before a
  // delimiter; the name is found without regard to case.
  std::string text = "BM ,\"FENCE, WIRE\",  TREE";
  for (int i = 4; i <= 60; ++i) text += ",X" + std::to_string(i);
  t.put_file("acbk.txt", text + "\r\n");
  const CodeTable table = load_code_table(t.names(), kAltCodeTableName);
  EXPECT_EQ(table[0], "BM ");
  EXPECT_EQ(table[1], "FENCE, WIRE");
  EXPECT_EQ(table[2], "TREE");
  EXPECT_EQ(table[59], "X60");
}

TEST(CodeTable, MissingOrShortFileIsAnErrorStop) {
  TestTool t("");
  EXPECT_EQ(error_of(t, "PCOD.TXT"), err::kFileNotFound);
  t.put_file("PCOD.TXT", table_text(59));
  EXPECT_EQ(error_of(t, "PCOD.TXT"), err::kInputPastEnd);
}

TEST(CodeTableEntry, EntryOfACode) {
  std::vector<std::string> table;
  for (int i = 1; i <= 60; ++i) table.push_back("entry " + std::to_string(i));
  struct Case {
    double code;
    const char* text;
  };
  const Case cases[] = {
      {0, "entry 1"},
      {5, "entry 6"},
      {6, "entry 7"},
      {10, "entry 7"},
      {15, "entry 12"},
      {21, "entry 14"},
      {90, "entry 55"},
      {95, "entry 60"},
      // A code with a fraction takes the nearest index, ties to even.
      {5.5, "entry 6"},
      {14.5, "entry 12"},
      // No entry: past the table, negative, not a number.
      {96, ""},
      {99, ""},
      {157, ""},
      {999, ""},
      {1000, ""},
      {-1, ""},
      {-5, ""},
      {-10, ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {1e300, ""},
  };
  for (const auto& c : cases) {
    std::string s = "old";
    code_table_entry(table, c.code, s);
    EXPECT_EQ(s, c.text) << "code " << c.code;
  }
  // A short table: the index is checked against the table's own size.
  const std::vector<std::string> short_table = {"one", "two"};
  std::string s = "old";
  code_table_entry(short_table, 1, s);
  EXPECT_EQ(s, "two");
  code_table_entry(short_table, 2, s);
  EXPECT_EQ(s, "");
}

TEST(SplitCodeDigits, HundredsTensUnits) {
  struct Case {
    double code, rest, hundreds, tens, units;
  };
  const Case cases[] = {
      {7, 7, 0, 0, 7},    {210, 10, 2, 1, 0}, {157, 57, 1, 5, 7},
      {999, 99, 9, 9, 9}, {60, 60, 0, 6, 0},
  };
  for (const auto& c : cases) {
    double a = c.code, b = -1, cc = -1, d = -1;
    split_code_digits(a, b, cc, d);
    EXPECT_EQ(a, c.rest) << "code " << c.code;
    EXPECT_EQ(b, c.hundreds) << "code " << c.code;
    EXPECT_EQ(cc, c.tens) << "code " << c.code;
    EXPECT_EQ(d, c.units) << "code " << c.code;
  }
}

// Whole codes are split and looked up in integers: both must give, bit for
// bit, what the extended formulas give, which are written out here for any
// value. All whole codes below a million, the last ones the integer path
// takes, and values around it that take the general path.
TEST(CodeDigits, WholeCodesAsTheExtendedFormulas) {
  using Wide = long double;
  std::vector<std::string> table;
  for (int i = 1; i <= 60; ++i) table.push_back("entry " + std::to_string(i));
  const auto check = [&](double code) {
    double b = std::floor(Wide{code} / 100);
    double a = Wide{code} - 100 * Wide{b};
    double c = std::floor(Wide{a} / 10);
    double d = Wide{a} - 10 * Wide{c};
    double ga = code, gb = -1, gc = -1, gd = -1;
    split_code_digits(ga, gb, gc, gd);
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    EXPECT_EQ(bits(ga), bits(a)) << "code " << code;
    EXPECT_EQ(bits(gb), bits(b)) << "code " << code;
    EXPECT_EQ(bits(gc), bits(c)) << "code " << code;
    EXPECT_EQ(bits(gd), bits(d)) << "code " << code;

    const double index = Wide{code} + 1 - 4 * std::floor(Wide{code} / 10);
    const double entry = std::nearbyint(index);
    std::string want;
    if (code >= 0 && entry >= 1 && entry <= 60) want = table[static_cast<std::size_t>(entry) - 1];
    std::string got = "old";
    code_table_entry(table, code, got);
    EXPECT_EQ(got, want) << "code " << code;
  };
  for (int code = 0; code < 1000000; ++code) check(code);
  for (const double code : {2147483646.0, 2147483647.0, 2147483648.0, 4294967296.0, -0.0, -1.0,
                            -157.0, 0.5, 57.99999999999999, 123.25, 1e15})
    check(code);
}

}  // namespace
}  // namespace survey
