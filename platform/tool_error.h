// The error stop. Any failure a tool does not handle itself ends the tool
// with an error number from the suite's table (53 file not found, 62 input
// past end, 61 disk full, ...). It is thrown where the failure happens and
// caught once, by the program's run wrapper, which prints
// "Error <n>  at pgm-ctr: <location>" and, on the next line, what failed in
// plain words (the file as typed and its host path, and what to do), and
// lets the files close on unwinding.
//
// The location is the source line of the step in the tool's own dialogue
// that failed: the file and record helpers take a std::source_location
// defaulted at their public calls and hand it on, so "at pgm-ctr: 57"
// points at the question or file pass of the tool, not at a helper.
#pragma once

#include <exception>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace survey {

// The error numbers of the suite's error stops. A host failure is reported
// as the nearest of them (a full disk 61, any other I/O failure 57).
namespace err {
constexpr int kIllegalFunctionCall = 5;
constexpr int kTypeMismatch = 13;
constexpr int kDeviceTimeout = 24;
constexpr int kOutOfPaper = 27;
constexpr int kFieldOverflow = 50;
constexpr int kBadFileNumber = 52;
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kFileAlreadyOpen = 55;
constexpr int kDeviceIoError = 57;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kBadRecordNumber = 63;
constexpr int kBadFileName = 64;
constexpr int kPathFileAccessError = 75;
constexpr int kPathNotFound = 76;
}  // namespace err

class ToolError : public std::exception {
 public:
  explicit ToolError(int number, std::source_location where = std::source_location::current())
      : ToolError(number, std::string(), where) {}
  // `words`: the line shown under the error stop, empty when there is none.
  ToolError(int number, std::string words,
            std::source_location where = std::source_location::current())
      : number_(number),
        where_(where),
        words_(std::move(words)),
        what_("Error " + std::to_string(number) + (words_.empty() ? "" : ": " + words_)) {}

  int number() const { return number_; }
  // The location shown after "at pgm-ctr:": the source line of the step.
  int location() const { return static_cast<int>(where_.line()); }
  const std::source_location& where() const { return where_; }
  // What failed, in words an office understands; may be empty.
  const std::string& words() const { return words_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int number_;
  std::source_location where_;
  std::string words_;
  std::string what_;
};

[[noreturn]] inline void error_stop(int number,
                                    std::source_location where = std::source_location::current()) {
  throw ToolError(number, where);
}

[[noreturn]] inline void error_stop(int number, std::string words,
                                    std::source_location where = std::source_location::current()) {
  throw ToolError(number, std::move(words), where);
}

class FileSystem;

// The words for error `number` met on a file: `name` as the user typed it
// (or the program named it), `path` the host path it stands for in `files`.
// The one rule for every file the suite opens, reads or writes:
//   "PCOD.TXT: no such file in this folder (/home/ann/jobs/PCOD.TXT)".
std::string file_error_words(int number, std::string_view name, const std::filesystem::path& path,
                             FileSystem& files);

}  // namespace survey
