#include "survey/import/field_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_tool.h"

namespace survey::companion {
namespace {

// Every kind of line end a field file comes with, a byte-order mark, and
// the Ctrl-Z that ends a DOS logger's data.
TEST(FieldText, LinesWhateverTheirEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"LF", "A\nB", {"A", "B"}},
      {"CR", "A\rB\r", {"A", "B"}},
      {"CR CR LF is one end", "A\r\r\nB\r\r\r\n", {"A", "B"}},
      {"blank lines stay", "A\n\nB\r\n\r\nC", {"A", "", "B", "", "C"}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "A\n",
       {"A"}},
      {"Ctrl-Z ends the data",
       "A\r\nB\x1A"
       "C\r\nD\r\n",
       {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::write_bytes(dir.path() / "F", c.bytes);
    FileLayer layer;
    FieldText text(layer, dir.path() / "F");
    std::vector<std::string> lines;
    for (std::string_view line; text.next_line(line);) lines.emplace_back(line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(text.line_number(), static_cast<long>(c.lines.size()));
  }
}

}  // namespace
}  // namespace survey::companion
