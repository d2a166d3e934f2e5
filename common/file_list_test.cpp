#include "common/file_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/directory.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;

TEST(DirectoryCell, NameAndExtensionCutAndPaddedAsADosDirectoryShowsThem) {
  struct Case {
    const char* name;
    bool directory;
    const char* cell;
  };
  const Case cases[] = {
      {"JOB.DAT", false, "JOB     .DAT      "},
      {"job.dat", false, "job     .dat      "},
      {"README", false, "README            "},
      {"SUB", true, "SUB         <DIR> "},
      {"LONGFILENAME.TEXT", false, "LONGFILE.TEX      "},
      {"a.b.c", false, "a.b     .c        "},
      {"X.", false, "X                 "},
      {"JOBS.1", true, "JOBS    .1  <DIR> "},
  };
  for (const Case& c : cases) {
    const std::string cell = directory_cell(c.name, c.directory);
    EXPECT_EQ(cell.size(), 18u) << c.name;
    EXPECT_EQ(cell, c.cell) << c.name;
  }
}

TEST(MatchesPattern, WildcardsWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"JOB.DAT", "job.dat", true},
      {"JOB.DAT", "JOB.DAT", true},
      {"JOB.DAT", "JOB.DA", false},
      {"JOB.DAT", "JOB.DATA", false},
      {"*.DAT", "a.dat", true},
      {"*.DAT", "a.dat.bak", false},
      {"J?B.*", "jab.x", true},
      {"J?B.*", "jb.x", false},
      {"*.*", "README", true},
      {"*.*", "a.b", true},
      {"JOB.*", "JOB", true},
      {"JOB.*", "JOBS", false},
      {"*", "a.b", true},
      {"A*B*C", "AxxBxxBC", true},
      {"A*B*C", "AxxBxxBCD", false},
      {"", "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matches_pattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

std::filesystem::path fixture(const TestTool& t) {
  for (const char* name : {"b.dat", "A.DAT", "C.DAT", "D.DAT", "E.DAT", ".hidden.dat", "x.txt"})
    t.put_file(name, "");
  std::filesystem::create_directory(t.dir() / "SUB.DAT");
  return t.dir();
}

// The listing as the stream display shows it.
std::string listed(TestTool& t, std::string_view name, bool expect_found = true) {
  EXPECT_EQ(list_matching_files(t.console(), t.names(), name), expect_found) << name;
  t.console().present();
  return t.stream();
}

// The number of a free-bytes line (the print form of a whole number
// directly followed by "Bytes free"), or nothing for any other line.
std::optional<double> free_bytes_of(std::string_view line) {
  constexpr std::string_view kTail = " Bytes free";
  if (line.size() <= kTail.size() + 1 || line[0] != ' ' || !line.ends_with(kTail)) return {};
  const std::string_view digits = line.substr(1, line.size() - 1 - kTail.size());
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return {};
  return std::stod(std::string(digits));
}

TEST(ListMatchingFiles, FourCellsToALineInByteOrderThenTheFreeBytes) {
  TestTool t("");
  fixture(t);
  const std::string out = listed(t, "*.dat");
  // Upper case sorts before lower case; the hidden file is left out.
  const std::string expected_cells =
      "\n"
      "A       .DAT      C       .DAT      D       .DAT      E       .DAT      \n"
      "SUB     .DAT<DIR> b       .dat      \n";
  ASSERT_EQ(out.substr(0, expected_cells.size()), expected_cells);
  const std::string rest = out.substr(expected_cells.size());
  ASSERT_EQ(rest.back(), '\n');
  const std::string free_line = rest.substr(0, rest.size() - 1);
  const std::optional<double> listed_free = free_bytes_of(free_line);
  ASSERT_TRUE(listed_free) << free_line;
  // The same measure as the file system's own (other writers may move it).
  const auto available = static_cast<double>(std::filesystem::space(t.dir()).available);
  EXPECT_NEAR(*listed_free, available, 256.0 * 1024 * 1024);
}

TEST(ListMatchingFiles, OneExactNameIsListedAlone) {
  TestTool t("");
  fixture(t);
  EXPECT_EQ(t.console().screen().cursor_column(), 1);
  listed(t, "c.dat");
  EXPECT_EQ(t.row(1), "");
  EXPECT_EQ(t.row(2), "C       .DAT");
  EXPECT_TRUE(free_bytes_of(t.row(3))) << t.row(3);
  EXPECT_EQ(t.console().screen().cursor_row(), 4);
}

TEST(ListMatchingFiles, DriveOrDirectoryNameListsAllItsFiles) {
  TestTool t("");
  fixture(t);
  t.put_file("SUB.DAT/inner.txt", "");
  t.put_file("SUB.DAT/NOEXT", "");
  // "C:" is the temporary directory; "sub.dat\" lists inside the directory.
  listed(t, "C:");
  EXPECT_EQ(t.row(2), "A       .DAT      C       .DAT      D       .DAT      E       .DAT");
  EXPECT_EQ(t.row(3), "SUB     .DAT<DIR> b       .dat      x       .txt");
  t.console().clear();
  listed(t, "sub.dat\\");
  EXPECT_EQ(t.row(2), "NOEXT             inner   .txt");
  t.console().clear();
  listed(t, "C:\\SUB.DAT\\I*");
  EXPECT_EQ(t.row(2), "inner   .txt");
}

TEST(ListMatchingFiles, NothingFoundPrintsOnlyTheLineBreak) {
  TestTool t("");
  fixture(t);
  // A missing file, a hidden one, a directory on the way that is not there,
  // a drive that maps nowhere: nothing found, nothing thrown.
  for (const char* name : {"NONE.DAT", ".hidden.dat", "NODIR\\A.DAT", "NODIR\\DEEP\\A.DAT",
                           "Q:A.DAT", "x.txt\\A.DAT"}) {
    TestTool fresh("");
    fixture(fresh);
    EXPECT_EQ(listed(fresh, name, false), "\n") << name;
  }
}

TEST(ListMatchingFiles, TheCursorColumnDecidesTheFirstLineBreak) {
  TestTool t("");
  fixture(t);
  // The leading line break always comes; the cells start at column 1.
  t.console().print("NAME=");
  listed(t, "A.DAT");
  EXPECT_EQ(t.row(1), "NAME=");
  EXPECT_EQ(t.row(2), "A       .DAT");
}

TEST(ReadDirectory, NamesComeBackInCp437) {
  TestTool t("");
  t.put_file("\xC3\xA9t\xC3\xA9.dat", "");  // "été" in UTF-8
  t.put_file("\xE2\x82\xAC.dat", "");       // the euro sign: no CP437 glyph
  std::vector<std::string> names;
  for (const DirectoryEntry& e : read_directory(t.dir())) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "?.dat");
  EXPECT_EQ(names[1], "\x82t\x82.dat");
}

}  // namespace
}  // namespace survey
