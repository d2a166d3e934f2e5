// The text of a field file, read a block at a time through the FileSystem:
// lines end with CR LF, LF or CR alone (CR CR LF is one end too); a
// byte-order mark at the start is passed over, and a Ctrl-Z ends the data. The reader keeps one
// block and the line being read, so a file of any length takes the same memory.
//
// Failure: a file that cannot be opened or read is a FileError (exit 3);
// fault() is an ImportFault naming the file and the line being read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "survey/io/files.h"

namespace survey::companion {

class FieldText {
 public:
  FieldText(FileLayer& layer, const std::filesystem::path& path);

  // The next line without its end; false after the last.
  bool next_line(std::string_view& line);
  // The number of the line last read (1 for the first).
  long line_number() const { return line_number_; }
  // Up to `size` bytes of the file from where reading stands, lines
  // left aside (for a reader of its own, such as XML); 0 at the end.
  std::size_t read_bytes(char* data, std::size_t size);
  // The first bytes of the file, for telling its format (read again from
  // the start afterwards).
  const std::string& name() const { return name_; }

  [[noreturn]] void fault(std::string_view what) const;

 private:
  bool fill();

  std::string name_;
  InputFile file_;
  std::string block_;
  std::size_t at_ = 0;
  std::string line_;
  long line_number_ = 0;
  bool started_ = false;
  bool ended_ = false;
  bool after_cr_ = false;
};

// The first `size` bytes of a file (fewer when it is shorter), for telling
// its format.
std::string file_start(FileLayer& layer, const std::filesystem::path& path, std::size_t size);

class FieldSink;
// The next line that is not blank, as it stands; the blank lines on the
// way are counted as passed over. False after the last line.
bool next_filled_line(FieldText& text, FieldSink& sink, std::string_view& line);

// A decimal number of a field file ("+12.5", "-0.25", "1E3"): anything else
// is a fault of `text` naming `what` ("SD 1O.5 is not a number").
double field_number(const FieldText& text, std::string_view value, std::string_view what);
// The same, none when `value` is empty or blank.
bool is_blank(std::string_view value);
std::string_view trim(std::string_view text);
inline bool is_blank_character(char c) { return c == ' ' || c == '\t'; }

}  // namespace survey::companion
