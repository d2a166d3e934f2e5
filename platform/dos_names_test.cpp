#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/tool_error.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

TEST(DosFileName, UpperCasesPlainLettersOnlyAndCutsAt255) {
  EXPECT_EQ(dos_file_name("c:\\jobs\\Job1.raw"), "C:\\JOBS\\JOB1.RAW");
  EXPECT_EQ(dos_file_name("m\x81ller-{x}.dat"), "M\x81LLER-{X}.DAT");  // CP437 u-umlaut stays
  EXPECT_EQ(dos_file_name(std::string(300, 'a')), std::string(255, 'A'));
  EXPECT_EQ(dos_file_name(""), "");
}

// A drive layout in a temporary directory: C: is c/, D: is d/, M: maps to
// a directory that is not there, and the current directory is c/ while a
// test runs.
class DosNamesTest : public ::testing::Test {
 protected:
  DosNamesTest()
      : c_(dir_.path() / "c"),
        d_(dir_.path() / "d"),
        names_([this](const std::string& name) -> std::optional<std::string> {
          const auto it = settings_.find(name);
          if (it == settings_.end()) return std::nullopt;
          return it->second;
        }),
        old_cwd_(fs::current_path()) {
    fs::create_directories(c_ / "sub" / "Data");
    fs::create_directories(d_);
    settings_["SURVEY_DRIVE_C"] = c_.string();
    settings_["SURVEY_DRIVE_D"] = d_.string();
    settings_["SURVEY_DRIVE_M"] = (dir_.path() / "missing").string();
    settings_["SURVEY_DRIVE_E"] = "";
    for (const char* name : {"Job.Raw", "sub/Data/x.txt", "aBc", "Abc", "ABc", "d/F.TXT"})
      write_bytes(name[0] == 'd' ? dir_.path() / name : c_ / name, "x");
    write_bytes(c_ / "DATA", "a file, not the directory");
    fs::create_directory(c_ / "Data");
    write_bytes(c_ / "\xC3\x9C"
                     "ber.txt",
                "x");  // "Über.txt" in UTF-8
    fs::current_path(c_);
  }
  ~DosNamesTest() override { fs::current_path(old_cwd_); }

  int error_of(std::string_view name) const {
    return testing::error_of([&] { names_.resolve(name); });
  }

  TempDir dir_;
  fs::path c_, d_;
  std::map<std::string, std::string> settings_;
  DosNames names_;
  fs::path old_cwd_;
};

TEST_F(DosNamesTest, NamesFindTheirHostFiles) {
  struct Case {
    const char* typed;
    fs::path expected;  // relative to the temporary directory
  };
  const Case cases[] = {
      {"job.raw", "c/Job.Raw"},  // an existing file, any case
      {"JOB.RAW", "c/Job.Raw"},
      {".\\Job.raw", "c/Job.Raw"},
      {"abc", "c/ABc"},                            // no exact match: first in byte order
      {"\\SUB\\DATA\\X.TXT", "c/sub/Data/x.txt"},  // "\" is the root of C:
      {"C:\\sub\\data\\x.txt", "c/sub/Data/x.txt"},
      {"sub/data//x.txt", "c/sub/Data/x.txt"},       // "/" too; doubled separators count once
      {"sub\\data\\new.dat", "c/sub/Data/NEW.DAT"},  // a new file: the upper-cased name
      {"SUB\\..\\JOB.RAW", "c/sub/../Job.Raw"},
      {"data\\x.txt", "c/Data/X.TXT"},  // on the way only directories match
      {"d:\\f.txt", "d/F.TXT"},
      {"D:f.txt", "d/F.TXT"},      // the current directory is not on D:, so D:'s root
      {"c:new.txt", "c/NEW.TXT"},  // the current directory of C:
      {"\x81"
       "ber.txt",
       "c/\xC3\x9C"
       "ber.txt"},  // CP437 letters match either case
      {"\x81"
       "ber2.txt",
       "c/\xC3\xBC"
       "BER2.TXT"},                                        // and reach the host as UTF-8
      {"\x01\xB0.TXT", "c/\xE2\x98\xBA\xE2\x96\x91.TXT"},  // control and graphic glyphs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed ") + c.typed);
    EXPECT_EQ(fs::weakly_canonical(names_.resolve(c.typed)),
              fs::weakly_canonical(dir_.path() / c.expected));
  }
  write_bytes(c_ / "ABC", "x");
  EXPECT_EQ(names_.resolve("abc").filename(), "ABC");  // the exact name wins
}

TEST_F(DosNamesTest, DriveLetterWithoutRootFollowsTheCurrentDirectoryWhenOnTheDrive) {
  fs::current_path(c_ / "sub");
  EXPECT_EQ(fs::weakly_canonical(names_.resolve("C:x.txt")),
            fs::weakly_canonical(c_ / "sub" / "X.TXT"));
  EXPECT_EQ(fs::weakly_canonical(names_.resolve("\\x.txt")), fs::weakly_canonical(c_ / "X.TXT"));
}

// ".." never leaves the drive a name is on, from any depth; a name without
// a drive is held to the drive holding the current directory, or to that
// directory when no drive holds it. A link inside a drive is followed, and
// ".." after it steps back along the name.
TEST_F(DosNamesTest, ParentStepsStayOnTheDrive) {
  fs::create_directories(dir_.path() / "outside" / "deep");
  fs::create_directory_symlink(dir_.path() / "outside", c_ / "LINK");
  struct Case {
    const char* cwd;  // relative to the temporary directory
    const char* typed;
    fs::path expected;
  };
  const Case cases[] = {
      {"c", "\\..\\OUTSIDE.TXT", "c/OUTSIDE.TXT"},
      {"c", "\\..\\..\\..\\..\\OUTSIDE.TXT", "c/OUTSIDE.TXT"},
      {"c", "..\\OUTSIDE.TXT", "c/OUTSIDE.TXT"},
      {"c", "SUB\\..\\..\\JOB.RAW", "c/Job.Raw"},
      {"c", "C:..\\..\\JOB.RAW", "c/Job.Raw"},
      {"c/sub/Data", "..\\..\\..\\JOB.RAW", "c/Job.Raw"},
      {"c/sub/Data", "..\\X.TXT", "c/sub/X.TXT"},
      {"c", "D:\\..\\F.TXT", "d/F.TXT"},
      {"c", "D:..\\..\\F.TXT", "d/F.TXT"},
      {"outside/deep", "..\\..\\X.TXT", "outside/deep/X.TXT"},  // on no drive
      {"outside/deep", "C:..\\JOB.RAW", "c/Job.Raw"},
      {"c", "LINK\\DEEP\\Y.TXT", "outside/deep/Y.TXT"},  // a link is followed
      {"c", "LINK\\DEEP\\..\\..\\JOB.RAW", "c/Job.Raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("in ") + c.cwd + " typed " + c.typed);
    fs::current_path(dir_.path() / c.cwd);
    const fs::path resolved = names_.resolve(c.typed);
    EXPECT_EQ(fs::weakly_canonical(resolved), fs::weakly_canonical(dir_.path() / c.expected));
  }
}

TEST_F(DosNamesTest, UnusableNamesAndMissingDirectories) {
  struct Case {
    std::string typed;
    int error;
  };
  const Case cases[] = {
      {"", err::kBadFileName},
      {std::string("A\0B", 3), err::kBadFileName},
      {"Q:\\X.TXT", err::kBadFileName},  // a drive that maps nowhere
      {"E:X.TXT", err::kBadFileName},    // set to nothing is the same
      {"1:X.TXT", err::kBadFileName},
      {"*.NEH", err::kBadFileName},  // a wildcard names no one file
      {"JOB?.DAT", err::kBadFileName},
      {"*\\X.DAT", err::kBadFileName},
      {"NODIR\\X.TXT", err::kPathNotFound},
      {"JOB.RAW\\X.TXT", err::kPathNotFound},  // a file is no directory
      {"M:\\X.TXT", err::kPathNotFound},       // the drive's directory is not there
      {"NODIR\\..\\JOB.RAW", err::kPathNotFound},
      {"\\SUB\\DATA", 0},
      {"C:", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed " + c.typed);
    EXPECT_EQ(error_of(c.typed), c.error);
  }
}

TEST_F(DosNamesTest, UnsetCIsTheHomeDirectory) {
  settings_.erase("SURVEY_DRIVE_C");
  settings_["HOME"] = d_.string();
  EXPECT_EQ(names_.drive_directory('c'), d_);
  EXPECT_EQ(fs::weakly_canonical(names_.resolve("\\F.TXT")), fs::weakly_canonical(d_ / "F.TXT"));
  settings_.erase("HOME");
  EXPECT_EQ(names_.drive_directory('C'), std::nullopt);
  EXPECT_EQ(error_of("\\F.TXT"), err::kBadFileName);
  EXPECT_EQ(names_.drive_directory('1'), std::nullopt);
}

}  // namespace
}  // namespace survey
