/*
 * Runs the end-of-data append against a real file for a table of endings, then checks the result
 * twice: byte for byte, and as the lines that TextFile reads back. The two views differ on
 * purpose, since the bytes show whether a CR LF was put in before the new line, and the reading
 * shows whether a reader meets that line on its own. A last test covers an input that does not
 * exist.
 */
#include "common/end_of_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_file.h"
#include "platform/tool_error.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;

// The blank at the end belongs to the line and has to survive both the write and the reading back.
constexpr const char* kLine = "0=99 1=0 ";

// Every line read_line gives, to the end of the data.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
  TextFile file = TextFile::open_path(path, TextFile::Mode::input);
  std::vector<std::string> lines;
  while (!file.at_end()) lines.push_back(file.read_line());
  return lines;
}

TEST(EndOfData, AppendedLineStartsALineOfItsOwn) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    std::vector<std::string> lines;  // as read back
  };
  const std::string x255(255, 'x');
  const std::string eol = std::string(kLine) + "\r\n";
  // x76500 is 300 full lines of 255 characters with no line end anywhere, so its length alone
  // decides that no CR LF is added.
  const std::string r62(62, 'r'), s63(63, 's'), u100(100, 'u'), x76500(300 * 255, 'x');
  std::string rows;
  // Each row is 62 + 2 = 64 bytes, so 1023 rows leave 64 bytes of the first 64 KiB block. u100
  // then has 64 characters in that block and 36 in the next, while s63 and its CR fill the block
  // exactly and push the LF into the next.
  for (int i = 0; i < 1023; ++i) rows += r62 + "\r\n";
  const auto rows_then = [&](const std::vector<std::string>& last) {
    std::vector<std::string> lines(1023, r62);
    lines.insert(lines.end(), last.begin(), last.end());
    return lines;
  };
  const auto x255s_then = [&](const std::vector<std::string>& last) {
    std::vector<std::string> lines(300, x255);
    lines.insert(lines.end(), last.begin(), last.end());
    return lines;
  };
  const Case cases[] = {
      {"empty file", "", eol, {kLine}},
      {"last line ended by CR LF", "9=1 \r\n", "9=1 \r\n" + eol, {"9=1 ", kLine}},
      {"last line ended by CR alone", "9=1 \r", "9=1 \r" + eol, {"9=1 ", kLine}},
      {"line feeds after the ending CR", "9=1 \r\n\n", "9=1 \r\n\n" + eol, {"9=1 ", kLine}},
      {"last line without a line end", "9=1 ", "9=1 \r\n" + eol, {"9=1 ", kLine}},
      {"two lines, the last unended",
       "2=A \r\n9=1 ",
       "2=A \r\n9=1 \r\n" + eol,
       {"2=A ", "9=1 ", kLine}},
      {"last line ended by LF", "9=1 \n", "9=1 \n" + eol, {"9=1 ", kLine}},
      {"two lines ended by LF", "2=A\n9=1 \n", "2=A\n9=1 \n" + eol, {"2=A", "9=1 ", kLine}},
      {"LF CR at the end", "9=1 \n\r", "9=1 \n\r" + eol, {"9=1 ", "", kLine}},
      {"LF CR LF at the end", "9=1 \n\r\n", "9=1 \n\r\n" + eol, {"9=1 ", "", kLine}},
      // 255 characters make a line by themselves.
      {"exactly 255 characters", x255, x255 + eol, {x255, kLine}},
      {"256 characters", x255 + "y", x255 + "y\r\n" + eol, {x255, "y", kLine}},
      {"twice 255 characters", x255 + x255, x255 + x255 + eol, {x255, x255, kLine}},
      // The file is read in blocks of 64 KiB; the rows fill 65,472 bytes of the first.
      {"last line begun in the block before", rows + u100, rows + u100 + "\r\n" + eol,
       rows_then({u100, kLine})},
      {"a line across two blocks, then 255 characters", rows + u100 + "\r\n" + x255,
       rows + u100 + "\r\n" + x255 + eol, rows_then({u100, x255, kLine})},
      {"CR at the end of a block, LF at the start of the next", rows + s63 + "\r\n",
       rows + s63 + "\r\n" + eol, rows_then({s63, kLine})},
      {"Ctrl-Z in a later block", rows + u100 + "\x1a", rows + u100 + "\x1a" + eol,
       rows_then({u100})},
      {"300 lines of 255 characters, no line end", x76500, x76500 + eol, x255s_then({kLine})},
      {"and one character more", x76500 + "x", x76500 + "x\r\n" + eol, x255s_then({"x", kLine})},
      // Nothing after the Ctrl-Z is data: the appended line is out of reach.
      {"Ctrl-Z before the end", "9=1 \r\n\x1a", "9=1 \r\n\x1a" + eol, {"9=1 "}},
      {"Ctrl-Z inside the last line", "9=1\x1a", "9=1\x1a" + eol, {"9=1"}},
  };
  for (const Case& c : cases) {
    TestTool t("");
    t.put_file("RAW.TXT", c.before);
    // Without the bool argument this picks the overload that first reads the file itself to learn
    // how it ends.
    append_end_of_data_line(t.names(), "raw.txt", kLine, "");
    EXPECT_EQ(t.file("RAW.TXT"), c.after) << c.what;
    // After a Ctrl-Z the appended bytes are in the file but not among these lines, which is why
    // those cases list no kLine.
    EXPECT_EQ(lines_of(t.dir() / "RAW.TXT"), c.lines) << c.what;
  }
}

TEST(EndOfData, MissingFileIsErrorAndStaysMissing) {
  TestTool t("");
  EXPECT_EQ(testing::error_of([&] { append_end_of_data_line(t.names(), "new.raw", "0=99 1=0", ""); }),
            err::kFileNotFound);
  // Opening for input comes before opening for append, so the error leaves before anything could
  // be created.
  EXPECT_FALSE(std::filesystem::exists(t.dir() / "NEW.RAW"));
}

}  // namespace
}  // namespace survey
