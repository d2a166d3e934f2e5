#include "common/end_of_data.h"

#include <fstream>

#include "common/text_file.h"

namespace survey {

namespace {

// True when the file exists, is not empty and its last byte is not CR. A
// file ending in CR LF ends in LF, so look at the last two bytes.
bool last_line_unended(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0) return false;
  char tail[2] = {0, 0};
  const std::streamoff n = size >= 2 ? 2 : 1;
  in.seekg(size - n);
  in.read(tail, n);
  const char last = tail[n - 1];
  if (last == '\r') return false;
  if (last == '\n' && n == 2 && tail[0] == '\r') return false;
  return true;
}

}  // namespace

void append_end_of_data_line(const DosNames& names, std::string_view dos_name,
                             std::string_view line) {
  const bool needs_line_end = last_line_unended(names.resolve(dos_name));
  TextFile file = TextFile::open(names, dos_name, TextFile::Mode::append);
  if (needs_line_end) file.end_line();
  file.write_line(line);
  file.close();
}

}  // namespace survey
