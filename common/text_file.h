// Sequential text files of CP437 lines ended by CR LF.
//
// Reading: a line ends at CR (line feeds right after it are skipped) or at
// an LF that does not follow a CR, so CR LF, CR alone and LF alone files all
// read as the same lines; LF CR is two line ends, the second ending an
// empty line. A line holds at most 255 characters, and the data
// ends at the physical end or the first Ctrl-Z (0x1A). Reading past the end
// of the data is ToolError 62. Items (read_item) are separated by commas or
// line ends, and may be quoted.
//
// Writing: text goes out as given; a line reaches the operating system in
// one write when it is ended, so an interrupted run leaves every finished
// line on disk. Text of a line not yet ended is written when the file is
// closed or destroyed (an error stop unwinding past it). A short write is
// ToolError 61, another I/O error 57.
//
// Opening: input needs an existing file (53); output creates or empties it;
// append creates a missing file and writes after its last byte. A
// directory given as a file or a permission refused is 75, a missing
// directory on the path 76, an unusable name 64.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_names.h"

namespace survey {

class TextFile {
 public:
  enum class Mode { input, output, append };
  static constexpr std::size_t kMaxLineLength = 255;  // of a line or an item read
  static constexpr char kDataEnd = 0x1A;              // Ctrl-Z

  // Opens a typed DOS name (upper-cased and resolved by `names`).
  static TextFile open(const DosNames& names, std::string_view dos_name, Mode mode);
  // Opens a host path as it stands (tests, host-side files).
  static TextFile open_path(const std::filesystem::path& path, Mode mode,
                            FileSystem& files = host_file_system());

  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Output and append.
  void write(std::string_view text);
  void write_item(double value);  // the print form of the value
  void end_line();                // CR LF, then the line goes to the OS
  void write_line(std::string_view text) {
    write(text);
    end_line();
  }

  // Input.
  std::string read_line();
  std::string read_item();
  bool at_end();
  // Whether the last line read_line gave ran to the physical end of the file
  // with no line end (and fewer than 255 characters): text appended now
  // would continue it. Text appended after a Ctrl-Z is never read.
  bool last_line_open() const { return last_line_open_; }

  // Writes what is pending and closes; further use is ToolError 52.
  void close();
  bool is_open() const { return file_.is_open(); }

 private:
  TextFile(HostFile file, Mode mode) : file_(std::move(file)), mode_(mode) {}
  void check_mode(bool reading) const;
  int peek_byte();  // next data byte, or -1 at the end of the data
  int next_byte();  // the same, consumed
  void flush_pending();

  HostFile file_;
  Mode mode_ = Mode::input;
  std::string buffer_;  // read buffer
  std::size_t buffer_pos_ = 0;
  bool data_ended_ = false;  // physical end or Ctrl-Z reached
  bool ended_by_mark_ = false;  // by a Ctrl-Z
  bool last_line_open_ = false;
  std::string pending_;      // output of the line being written
};

}  // namespace survey
