#include "export/dorvanti.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "common/random_file.h"
#include "tests/support/job_fixtures.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;

using testing::code_table_text;
using testing::neh_bytes;

// Entry i of a test table: "<letter><i, two digits>" followed by `rest`.
CodeTable table_of(char letter, std::string_view rest) {
  return testing::numbered_code_table(letter, rest, 2);
}

std::string code_table(char letter, std::string_view rest, int items = kCodeTableEntries) {
  return code_table_text(table_of(letter, rest), items);
}

// PCOD entries are 13 characters (cut to 12), ACBK entries 13 (cut to 7).
const std::string kPcod = code_table('P', "-long-text");
const std::string kAcbk = code_table('A', "-alternate");

// A directory with both code tables and JOB.NEH.
void put_job(const TestTool& t, const std::vector<NehRecord>& records) {
  t.put_file("PCOD.TXT", kPcod);
  t.put_file("ACBK.TXT", kAcbk);
  t.put_file("JOB.NEH", neh_bytes(records));
}

TEST(Dorvanti, XyzLineColumnByColumn) {
  // A special point that starts a line, code 23, height 104.
  const ExportPoint p = export_point({-1000.0, -2100.0, 230104.0}, 1, table_of('P', "-long-text"),
                                     table_of('A', "-alternate"));
  const std::string line = xyz_line(p);
  ASSERT_EQ(line.size(), 69u) << line;
  struct Span {
    int first, last;  // columns, from 1
    const char* text;
  };
  const Span spans[] = {
      {1, 5, "    1"},         {6, 7, ", "},   {8, 18, "   2100.000"},   {19, 20, ", "},
      {21, 31, "   1000.000"}, {32, 33, ", "}, {34, 41, " 104.000"},     {42, 43, ", "},
      {44, 47, "  23"},        {48, 49, ", "}, {50, 61, "P16-long-tex"}, {62, 62, " "},
      {63, 69, "A16-alt"},
  };
  for (const Span& s : spans) {
    EXPECT_EQ(line.substr(s.first - 1, s.last - s.first + 1), s.text)
        << "columns " << s.first << "-" << s.last << " of \"" << line << '"';
  }
}

TEST(Dorvanti, XyzLinesOfRecords) {
  struct Case {
    const char* what;
    NehRecord record;
    double xyz_number;
    const char* line;
  };
  const Case cases[] = {
      {"negative height with code 12",
       {1000.5, 2000.25, -120005.25},
       7,
       "    7,    2000.250,    1000.500,   -5.250,   12, P09-long-tex A09-alt"},
      {"small negative height, code 0",
       {1, 2, -0.125},
       1,
       "    1,       2.000,       1.000,   -0.125,    0, P01-long-tex A01-alt"},
      {"free record",
       {0, 0, 0},
       3,
       "    3,       0.000,       0.000,    0.000,    0, P01-long-tex A01-alt"},
      {"code 16 shares entry 13 with code 20",
       {5, 6, 160007.5},
       2,
       "    2,       6.000,       5.000,    7.500,   16, P13-long-tex A13-alt"},
      {"code 95 is the last entry",
       {5, 6, 950000},
       2,
       "    2,       6.000,       5.000,    0.000,   95, P60-long-tex A60-alt"},
      {"code 96 has no entry",
       {5, 6, 960001},
       2,
       "    2,       6.000,       5.000,    1.000,   96,                     "},
      {"code 150 has no entry",
       {5, 6, -1500001},
       2,
       "    2,       6.000,       5.000,   -1.000,  150,                     "},
      {"point number 100000 overflows",
       {5, 6, 10},
       100000,
       "%100000 ,       6.000,       5.000,   10.000,    0, P01-long-tex A01-alt"},
      {"negative start number",
       {5, 6, 10},
       -5,
       "   -5,       6.000,       5.000,   10.000,    0, P01-long-tex A01-alt"},
      {"fractional number rounds half up",
       {5, 6, 10},
       2.5,
       "    3,       6.000,       5.000,   10.000,    0, P01-long-tex A01-alt"},
      {"easting too wide for its field",
       {5, 12345678.5, 10},
       1,
       "    1, %12345678.5 ,       5.000,   10.000,    0, P01-long-tex A01-alt"},
  };
  const CodeTable pcod = table_of('P', "-long-text");
  const CodeTable acbk = table_of('A', "-alternate");
  for (const Case& c : cases) {
    EXPECT_EQ(xyz_line(export_point(c.record, c.xyz_number, pcod, acbk)), c.line) << c.what;
  }
}

TEST(Dorvanti, ShortCodeTextsArePaddedToTheirFields) {
  const ExportPoint p = export_point({1, 2, 3}, 1, CodeTable(60, "TREE"), CodeTable(60, ""));
  // "TREE" and 8 blanks, the blank between the fields, 7 blanks.
  EXPECT_EQ(xyz_line(p),
            "    1,       2.000,       1.000,    3.000,    0, TREE" + std::string(16, ' '));
}

// The lines of the export, formed in two parts with each code's end kept,
// against the line formed whole by the template: every code that is kept
// and codes that are not (past the tables, huge, no number, -0, a
// fraction), with numbers that fit their fields and numbers that overflow
// them, one after another through the same room.
TEST(Dorvanti, ExportLinesAreTheTemplateLines) {
  const CodeTable pcod = table_of('P', "-long-text");
  const CodeTable acbk = table_of('A', "-alternate");
  std::vector<double> codes;
  for (int code = 0; code < 100; ++code) codes.push_back(code);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double code : {100.0, 150.0, 1e6, 12345.0, -0.0, -3.0, 2.5, 99.5, nan, inf, -inf})
    codes.push_back(code);
  // Point numbers in their field and past it, counted as text and not.
  const double xyz_numbers[] = {0,    1,  7,    99999, 100000, 1234567, 999999999999999,
                                1e15, -5, -0.0, 2.5};
  struct Coordinates {
    double easting, northing, height;
  };
  const Coordinates coordinates[] = {
      {2000.25, 1000.5, -5.25},
      {12345678.5, -1e300, 99999.5},  // every field overflows
      {0, 0, 0},
      {nan, inf, -0.0},
  };
  XyzLines lines(pcod, acbk);
  for (const double code : codes) {
    for (const double xyz_number : xyz_numbers) {
      const RunningNumberText running(xyz_number);
      for (const Coordinates& c : coordinates) {
        StoredPoint stored;
        stored.easting = c.easting;
        stored.northing = c.northing;
        stored.height = c.height;
        stored.code = code;
        const std::string whole =
            xyz_line(export_decoded_point(stored, xyz_number, pcod, acbk)) + "\r\n";
        ASSERT_EQ(lines.line(xyz_number, "", stored), whole) << "code " << code;
        ASSERT_EQ(lines.line(xyz_number, running.digits(), stored), whole)
            << "code " << code << ", number " << xyz_number;
      }
    }
  }
}

TEST(Dorvanti, StartNumberZeroMeansOne) {
  struct Case {
    double answer, start;
  };
  const Case cases[] = {{0, 1}, {-0.0, 1}, {1, 1}, {100, 100}, {-5, -5}, {2.5, 2.5}};
  for (const Case& c : cases) EXPECT_EQ(start_point_number(c.answer), c.start) << c.answer;
}

TEST(Dorvanti, ExportsEveryWholeRecordFromTheStartNumber) {
  struct Case {
    const char* start_answer;
    std::string tail;  // bytes after the three records
    const char* first_numbers[3];
  };
  const Case cases[] = {
      {"100", "", {"  100", "  101", "  102"}},
      {"", "", {"    1", "    2", "    3"}},
      {"0", "", {"    1", "    2", "    3"}},
      // Not a number: asked again, and the empty second answer is 1.
      {"abc\n", "", {"    1", "    2", "    3"}},
      {"100", std::string(10, '\x7f'), {"  100", "  101", "  102"}},
      {"100", std::string(23, '\x40'), {"  100", "  101", "  102"}},
  };
  const std::vector<NehRecord> records = {
      {-1000.0, -2100.0, 230104.0}, {1010.0, 2110.0, 104.5}, {-1020.0, 2120.0, -120005.25}};
  for (const Case& c : cases) {
    TestTool t(std::string("x JOB\n") + c.start_answer + "\n");
    put_job(t, records);
    t.put_file("JOB.NEH", neh_bytes(records) + c.tail);
    t.put_file("JOB.XYZ", "an earlier export\r\n");
    ASSERT_EQ(run_dorvanti(t.tool()), 0) << c.start_answer << "\n" << t.stream();
    EXPECT_EQ(t.file("JOB.XYZ"),
              std::string(c.first_numbers[0]) +
                  ",    2100.000,    1000.000,  104.000,   23, P16-long-tex A16-alt\r\n" +
                  c.first_numbers[1] +
                  ",    2110.000,    1010.000,  104.500,    0, P01-long-tex A01-alt\r\n" +
                  c.first_numbers[2] +
                  ",    2120.000,    1020.000,   -5.250,   12, P09-long-tex A09-alt\r\n")
        << "start \"" << c.start_answer << "\", tail " << c.tail.size();
    EXPECT_EQ(t.file("JOB.NEH"), neh_bytes(records) + c.tail) << "tail " << c.tail.size();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(t.row(row), "") << "row " << row;
  }
}

TEST(Dorvanti, EmptyNehFileGivesAnEmptyXyzFile) {
  TestTool t("x JOB\n\n");
  put_job(t, {});
  t.put_file("JOB.XYZ", "an earlier export\r\n");
  ASSERT_EQ(run_dorvanti(t.tool()), 0) << t.stream();
  EXPECT_EQ(t.file("JOB.XYZ"), "");
}

// Records what row 20 of the screen holds each time a row ends.
class Row20Recorder : public Display {
 public:
  void line_break() override { rows.push_back(console->screen().row_text(20)); }
  Console* console = nullptr;
  std::vector<std::string> rows;
};

TEST(Dorvanti, RunningNumberIsShownAtRow20Column5) {
  TestTool t("");
  put_job(t, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  Row20Recorder display;
  auto keys = make_scripted_keys("x JOB\n-2\n");
  Console console(display, *keys);
  display.console = &console;
  Tool tool{console, t.printer(), t.names(), t.clock()};
  ASSERT_EQ(run_dorvanti(tool), 0);
  // The last three row ends are those after the numbers -2, -1 and 0.
  ASSERT_GE(display.rows.size(), 3u);
  const std::vector<std::string> last(display.rows.end() - 3, display.rows.end());
  EXPECT_EQ(last, (std::vector<std::string>{"    -2", "    -1", "     0"}));
  EXPECT_EQ(console.screen().row_text(20), "");
}

// The running number's text, counted up as text where it can be, against
// the print form of the number itself: across carries through every digit,
// up to and past 10^15, and for start numbers it is not counted from.
TEST(Dorvanti, RunningNumberTextIsThePrintForm) {
  for (const double start : {-0.0, 0.0, 1.0, 7.0, 97.0, 99995.0, 999999990.0, 999999999999995.0,
                             -4.0, 1.5, 9.75, 2e15, 1e20}) {
    RunningNumberText running(start);
    for (int step = 0; step <= 12; ++step) {
      const double number = start + step;
      ASSERT_EQ(running.number(), number) << "from " << start;
      const std::string form = print_form(number);
      ASSERT_EQ(running.text(), form) << "from " << start << ", step " << step;
      // The digits while the text is counted: whole numbers from 0 on.
      const bool counted = number >= 0 && number < 1e15 && number == std::trunc(number);
      ASSERT_EQ(running.digits(), counted ? form.substr(1, form.size() - 2) : "")
          << "from " << start << ", step " << step;
      running.advance();
    }
  }
}

TEST(Dorvanti, MissingNehFileAsksBothQuestionsAgain) {
  TestTool t("xNOPE\n5\nJOB\n7\n");
  put_job(t, {{1, 2, 3}});
  ASSERT_EQ(run_dorvanti(t.tool()), 0) << t.stream();
  const std::string gate = "Press any key to continue................( Q ) to Exit\n";
  const std::size_t at = t.stream().find(gate);
  ASSERT_NE(at, std::string::npos) << t.stream();
  // After the gate: an empty line, the questions, the check's line break,
  // the message; then all again, and the listing of the file found.
  const std::string expected =
      "\nNEH File Name =? NOPE\nStart Point Number =? 5\n\n"
      "      File not found......!!!\n"
      "\nNEH File Name =? JOB\nStart Point Number =? 7\n\n"
      "JOB     .NEH      \n";
  EXPECT_EQ(t.stream().substr(at + gate.size(), expected.size()), expected) << t.stream();
  EXPECT_EQ(t.file("JOB.XYZ"),
            "    7,       2.000,       1.000,    3.000,    0, P01-long-tex A01-alt\r\n");
  EXPECT_FALSE(t.has_file("NOPE.XYZ"));
  EXPECT_FALSE(t.has_file("NOPE.NEH"));
}

TEST(Dorvanti, BadTableOrXyzNameStopsWithoutTouchingTheXyzFile) {
  struct Case {
    const char* what;
    const char* pcod;  // nullptr: missing
    const char* acbk;
    int error;
  };
  const std::string short_table = code_table('S', "", 59);
  const Case cases[] = {
      {"PCOD.TXT missing", nullptr, kAcbk.c_str(), 53},
      {"ACBK.TXT missing", kPcod.c_str(), nullptr, 53},
      {"PCOD.TXT short", short_table.c_str(), kAcbk.c_str(), 62},
      {"ACBK.TXT short", kPcod.c_str(), short_table.c_str(), 62},
  };
  for (const Case& c : cases) {
    for (const bool earlier_export : {false, true}) {
      TestTool t("x JOB\n\n");
      t.put_file("JOB.NEH", neh_bytes({{1, 2, 3}}));
      if (c.pcod) t.put_file("PCOD.TXT", c.pcod);
      if (c.acbk) t.put_file("ACBK.TXT", c.acbk);
      if (earlier_export) t.put_file("JOB.XYZ", "an earlier export\r\n");
      EXPECT_EQ(run_dorvanti(t.tool()), c.error) << c.what;
      EXPECT_NE(t.stream().find("\nError " + std::to_string(c.error) + "  at pgm-ctr: "),
                std::string::npos)
          << c.what << "\n"
          << t.stream();
      if (earlier_export) {
        EXPECT_EQ(t.file("JOB.XYZ"), "an earlier export\r\n") << c.what;
      } else {
        EXPECT_FALSE(t.has_file("JOB.XYZ")) << c.what;
      }
      EXPECT_EQ(t.file("JOB.NEH"), neh_bytes({{1, 2, 3}})) << c.what;
    }
  }
}

TEST(Dorvanti, WildcardNameIsListedButNotOpened) {
  TestTool t("x*\n\n");
  put_job(t, {{1, 2, 3}});
  EXPECT_EQ(run_dorvanti(t.tool()), 64);
  EXPECT_NE(t.stream().find("JOB     .NEH      "), std::string::npos) << t.stream();
  EXPECT_FALSE(t.has_file("*.NEH"));
  EXPECT_FALSE(t.has_file("*.XYZ"));
  EXPECT_FALSE(t.has_file("JOB.XYZ"));
}

}  // namespace
}  // namespace survey
