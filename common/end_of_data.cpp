#include "common/end_of_data.h"

#include <fstream>
#include <iterator>

#include "common/text_file.h"

namespace survey {

namespace {

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kCtrlZ = TextFile::kDataEnd;
constexpr std::size_t kMaxLineLength = TextFile::kMaxLineLength;

// How the data of a file ends, as read_line sees it.
enum class LastLine {
  ended,          // empty, ended by a line end or by the 255-character limit
  open,           // characters after the last line end
  open_after_lf,  // and the last of them is a lone LF: a CR now would be kept
};

// Follows read_line over the data: a CR ends the line unless the line's
// last character is a lone LF, line feeds right after an ending CR belong
// to the line end, a line ends after 255 characters, and the data ends at
// the first Ctrl-Z (whatever is appended after it is never read, so that
// case needs nothing).
LastLine last_line_of(const std::filesystem::path& path) {
  // Only a file's data can have a last line; opening for append reports
  // anything else (a directory, a missing file is created).
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return LastLine::ended;
  std::ifstream in(path, std::ios::binary);
  if (!in) return LastLine::ended;
  std::size_t length = 0;
  bool last_is_lf = false;
  bool in_line_end = false;
  for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
    const char c = *it;
    if (c == kCtrlZ) return LastLine::ended;
    if (in_line_end && c == kLf) continue;
    in_line_end = false;
    if (c == kCr && !last_is_lf) {
      length = 0;
      in_line_end = true;
      continue;
    }
    ++length;
    last_is_lf = c == kLf;
    if (length == kMaxLineLength) {
      length = 0;
      last_is_lf = false;
    }
  }
  if (length == 0) return LastLine::ended;
  return last_is_lf ? LastLine::open_after_lf : LastLine::open;
}

}  // namespace

void append_end_of_data_line(const DosNames& names, std::string_view dos_name,
                             std::string_view line) {
  const LastLine last = last_line_of(names.resolve(dos_name));
  TextFile file = TextFile::open(names, dos_name, TextFile::Mode::append);
  // An open last line is ended first, so that the appended line does not
  // continue it and hide its items. After a lone LF a CR would be taken into
  // the line, so a blank (the separator every raw item ends with) goes first.
  if (last == LastLine::open_after_lf) file.write(" ");
  if (last != LastLine::ended) file.end_line();
  file.write_line(line);
  file.close();
}

}  // namespace survey
