#include "common/end_of_data.h"

#include "common/text_file.h"

namespace survey {

namespace {

// Whether the file's data ends inside a line, as the reader sees it: an
// appended line would then continue that line and hide its items. Reading
// the input first also stops a missing input (error 53) before anything is
// written.
bool ends_inside_a_line(const DosNames& names, std::string_view dos_name) {
  TextFile file = TextFile::open(names, dos_name, TextFile::Mode::input);
  bool open = false;
  while (!file.at_end()) {
    file.read_line();
    open = file.last_line_open();
  }
  return open;
}

}  // namespace

void append_end_of_data_line(const DosNames& names, std::string_view dos_name,
                             std::string_view line) {
  const bool open = ends_inside_a_line(names, dos_name);
  TextFile file = TextFile::open(names, dos_name, TextFile::Mode::append);
  if (open) file.end_line();
  file.write_line(line);
  file.close();
}

}  // namespace survey
