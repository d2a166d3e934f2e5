#include "common/code_table.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace survey
