#include "common/end_of_data.h"

#include "common/text_file.h"

namespace survey {

namespace {

// Whether the file's data ends inside a line, as the reader sees it: an
// appended line would then continue that line and hide its items. Reading
// the input first also stops a missing input (error 53) before anything is
// written.
bool ends_inside_a_line(const DosNames& names, std::string_view dos_name,
                        std::source_location where) {
  TextFile file = TextFile::open(names, dos_name, TextFile::Mode::input, where);
  return file.data_ends_inside_a_line(where);
}

}  // namespace

void append_end_of_data_line(const DosNames& names, std::string_view dos_name,
                             std::string_view line, std::string_view reader,
                             std::source_location where) {
  append_end_of_data_line(names, dos_name, line, reader, ends_inside_a_line(names, dos_name, where),
                          where);
}

void append_end_of_data_line(const DosNames& names, std::string_view dos_name,
                             std::string_view line, std::string_view reader,
                             bool ends_inside_a_line, std::source_location where) {
  TextFile file = TextFile::open(names, dos_name, TextFile::Mode::append, where, reader);
  if (ends_inside_a_line) file.end_line(where);
  file.write_line(line, where);
  file.close(where);
}

}  // namespace survey
