#include "platform/printer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/tool_error.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

int error_of_line(Printer& printer, std::string_view line) {
  return testing::error_of([&] { printer.print_line(line); });
}

TEST(PrinterState, QueueStatesMapToThePrinterErrors) {
  struct Case {
    int state;
    const char* reasons;
    bool accepting;
    int error;
  };
  const Case cases[] = {
      {3, "none", true, 0},
      {4, "", true, 0},
      {3, "media-low-warning,toner-low-report", true, 0},
      {4, "connecting-to-device", true, 0},
      {4, "offline-report", true, err::kDeviceTimeout},
      {5, "offline", true, err::kDeviceTimeout},
      {5, "media-empty-error, offline-report", true, err::kDeviceTimeout},
      {5, "media-empty-error", true, err::kOutOfPaper},
      {4, "media-needed", true, err::kOutOfPaper},
      {3, "media-empty-warning", true, 0},
      {5, "none", true, err::kDeviceIoError},  // stopped
      {5, "paused", true, err::kDeviceIoError},
      {3, "none", false, err::kDeviceIoError},  // refusing jobs
      {4, "media-jam-error", true, err::kDeviceIoError},
      {3, "cups-missing-filter-error", true, err::kDeviceIoError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printer_state_error(c.state, c.reasons, c.accepting), c.error)
        << "state " << c.state << " reasons \"" << c.reasons << "\" accepting " << c.accepting;
  }
}

// Each test runs in a fresh current directory, where <PROGRAM>.PRN goes,
// with a print system that cannot be reached.
class PrinterTest : public ::testing::Test {
 protected:
  PrinterTest() : old_cwd_(fs::current_path()) {
    fs::current_path(dir_.path());
    ::setenv("CUPS_SERVER", (dir_.path() / "no-cups.sock").c_str(), 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
  }
  ~PrinterTest() override {
    fs::current_path(old_cwd_);
    ::unsetenv("CUPS_SERVER");
  }
  TempDir dir_;
  fs::path old_cwd_;
};

TEST_F(PrinterTest, FileGetsCp437LinesWithCrLfAppendedOneByOne) {
  const fs::path path = dir_.path() / "lpt1.txt";
  write_bytes(path, "EARLIER\r\n");
  auto printer = make_printer(path.string(), "FORLUNDI");
  printer->print_line("STN   1:  \x81\xB0");
  EXPECT_EQ(read_bytes(path), "EARLIER\r\nSTN   1:  \x81\xB0\r\n");  // on disk at once
  printer->print_line("");
  printer->finish();
  EXPECT_EQ(read_bytes(path), "EARLIER\r\nSTN   1:  \x81\xB0\r\n\r\n");
  EXPECT_EQ(printer->fallback_file(), "");
  EXPECT_FALSE(fs::exists("FORLUNDI.PRN"));
}

TEST_F(PrinterTest, NothingPrintedTouchesNoPrinter) {
  const fs::path path = dir_.path() / "lpt1.txt";
  make_printer(path.string(), "QUENZIA")->finish();
  make_printer("cups", "QUENZIA")->finish();  // no job, so no print system needed
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists("QUENZIA.PRN"));
  // Nor was the print system's library loaded.
  EXPECT_EQ(::dlopen(std::string(kPrintSystemLibrary).c_str(), RTLD_NOLOAD | RTLD_LAZY), nullptr);
}

// Without the print system's library a print queue cannot take the
// listing: the same error and words as a print system that does not
// answer, at the question and during the run, and the listing is kept.
TEST_F(PrinterTest, MissingPrintSystemLibraryIs57WithItsWords) {
  const std::string missing = "libsurvey-no-print-system.so.0";
  try {
    make_printer("cups:OFFICE", "FORLUNDI", missing)->check_ready();
    ADD_FAILURE() << "no error stop";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.number(), err::kDeviceIoError);
    EXPECT_EQ(e.words(),
              "the print queue OFFICE cannot take the listing: answer N to go on without "
              "printing, or set SURVEY_LPT1 to a printer or a file");
  }
  auto printer = make_printer("cups:OFFICE", "FORLUNDI", missing);
  try {
    printer->print_line("LINE");
    ADD_FAILURE() << "no error stop";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.number(), err::kDeviceIoError);
    EXPECT_EQ(e.words(), "the print queue OFFICE cannot take the listing");
  }
  EXPECT_EQ(read_bytes("FORLUNDI.PRN"), "LINE\r\n");
}

TEST_F(PrinterTest, FailingFileKeepsTheListingInThePrnFile) {
  const fs::path path = dir_.path() / "lpt1.txt";
  auto printer = make_printer(path.string(), "QUENZIA");
  printer->print_line("ONE");
  printer->finish();
  fs::remove(path);
  fs::create_directory(path);  // the printer file is now a directory
  EXPECT_EQ(error_of_line(*printer, "TWO"), err::kDeviceIoError);
  EXPECT_EQ(printer->fallback_file(), "QUENZIA.PRN");
  EXPECT_EQ(read_bytes("QUENZIA.PRN"), "ONE\r\nTWO\r\n");
  // After the failure a line still goes to the file, and stops again.
  EXPECT_EQ(error_of_line(*printer, "THREE"), err::kDeviceIoError);
  printer->finish();
  EXPECT_EQ(read_bytes("QUENZIA.PRN"), "ONE\r\nTWO\r\nTHREE\r\n");
}

TEST_F(PrinterTest, PrinterFileErrors) {
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {(dir_.path() / "nodir" / "lpt1").string(), err::kDeviceIoError},
      {"/dev/full", err::kDiskFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("SURVEY_LPT1=" + c.path);
    if (c.path.starts_with("/dev/") && !fs::exists(c.path)) continue;
    fs::remove("FORLUNDI.PRN");
    auto printer = make_printer(c.path, "FORLUNDI");
    EXPECT_EQ(error_of_line(*printer, "LINE"), c.error);
    EXPECT_EQ(read_bytes("FORLUNDI.PRN"), "LINE\r\n");
  }
}

TEST_F(PrinterTest, NoPrintQueueIs57AndTheListingIsKept) {
  const std::optional<std::string> settings[] = {std::nullopt, "", "cups", "cups:SURVEY_NO_QUEUE"};
  for (const auto& setting : settings) {
    SCOPED_TRACE("SURVEY_LPT1=" + setting.value_or("(unset)"));
    fs::remove("FORLUNDI.PRN");
    auto printer = make_printer(setting, "FORLUNDI");
    EXPECT_EQ(error_of_line(*printer, "P.No.   \x81"), err::kDeviceIoError);
    EXPECT_EQ(printer->fallback_file(), "FORLUNDI.PRN");
    EXPECT_EQ(read_bytes("FORLUNDI.PRN"), "P.No.   \x81\r\n");  // CP437 as printed
    printer->finish();  // after the failure nothing more is tried
  }
}

// Refused when the user says the printer is on line: the error stop's words
// name the destination and the two ways on, and no file is made.
TEST_F(PrinterTest, RefusalAtTheQuestionSaysWhatToDo) {
  const std::string ways =
      ": answer N to go on without printing, or set SURVEY_LPT1 to a printer or a file";
  const std::string no_folder = (dir_.path() / "nodir" / "LPT1.PRN").string();
  const std::string fifo = (dir_.path() / "lpt-fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // nobody reads it: a port off line
  struct Case {
    std::optional<std::string> setting;
    int error;
    std::string words;
  };
  const Case cases[] = {
      {std::nullopt, err::kDeviceIoError,
       "the print system's default printer cannot take the listing" + ways},
      {"cups:SURVEY_NO_QUEUE", err::kDeviceIoError,
       "the print queue SURVEY_NO_QUEUE cannot take the listing" + ways},
      {no_folder, err::kDeviceIoError,
       "the printer " + no_folder + " cannot take the listing" + ways},
      {fifo, err::kDeviceTimeout, "the printer " + fifo + " does not answer" + ways},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("SURVEY_LPT1=" + c.setting.value_or("(unset)"));
    auto printer = make_printer(c.setting, "FORLUNDI");
    try {
      printer->check_ready();
      ADD_FAILURE() << "no error stop";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.number(), c.error);
      EXPECT_EQ(e.words(), c.words);
    }
    EXPECT_FALSE(fs::exists("FORLUNDI.PRN"));
    EXPECT_FALSE(fs::exists(no_folder));
  }
}

// A printer that fails during the run names itself in the error stop's
// words, and the location is the line that printed.
TEST_F(PrinterTest, FailureDuringTheRunNamesThePrinterAndTheStep) {
  struct Case {
    std::optional<std::string> setting;
    int error;
    std::string words;
  };
  const Case cases[] = {
      {"/dev/full", err::kDiskFull, "the printer /dev/full: the disk is full"},
      {"cups:SURVEY_NO_QUEUE", err::kDeviceIoError,
       "the print queue SURVEY_NO_QUEUE cannot take the listing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("SURVEY_LPT1=" + c.setting.value_or("(unset)"));
    if (c.setting->starts_with("/dev/") && !fs::exists(*c.setting)) continue;
    auto printer = make_printer(c.setting, "FORLUNDI");
    const int line = __LINE__ + 2;
    try {
      printer->print_line("LINE");
      ADD_FAILURE() << "no error stop";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.number(), c.error);
      EXPECT_EQ(e.words(), c.words);
      EXPECT_EQ(e.location(), line);
    }
  }
}

TEST_F(PrinterTest, TheSettingSurveyLpt1NamesThePrinter) {
  const fs::path path = dir_.path() / "env-lpt1";
  auto printer = make_printer_from_settings(
      [&](const std::string& name) -> std::optional<std::string> {
        if (name == "SURVEY_LPT1") return path.string();
        return std::nullopt;
      },
      "PIRLOTH");
  printer->print_line("X");
  EXPECT_EQ(read_bytes(path), "X\r\n");
}

}  // namespace
}  // namespace survey
