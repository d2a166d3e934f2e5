// The error stop. Any failure a tool does not handle itself ends the tool
// with an error number from the suite's table (53 file not found, 62 input
// past end, 61 disk full, ...). It is thrown where the failure happens and
// caught once, by the program's run wrapper, which prints
// "Error <n>  at pgm-ctr: <location>" and lets the files close on unwinding.
#pragma once

#include <exception>
#include <source_location>
#include <string>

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
      : number_(number), where_(where), what_("Error " + std::to_string(number)) {}

  int number() const { return number_; }
  // The location shown after "at pgm-ctr:": the source line that failed.
  int location() const { return static_cast<int>(where_.line()); }
  const std::source_location& where() const { return where_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int number_;
  std::source_location where_;
  std::string what_;
};

[[noreturn]] inline void error_stop(int number,
                                    std::source_location where = std::source_location::current()) {
  throw ToolError(number, where);
}

}  // namespace survey
