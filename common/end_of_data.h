// The end-of-data line that the GST converter ("0=99 1=0") and the raw
// reader ("0=99 1=0 ") append to their input before reading it; each stops
// reading at the first such line. A file whose last line has no line end
// gets CR LF first, so that the appended line does not continue (and hide)
// that last line. The input must exist: a missing one is error 53 and
// nothing is created.
#pragma once

#include <source_location>
#include <string_view>

#include "platform/dos_names.h"

namespace survey {

// Appends `line` and CR LF to the existing file. `reader` says, for a file
// the host will not let be written, who marks it and why ("the raw reader
// marks the end of every raw file it reads").
void append_end_of_data_line(const DosNames& names, std::string_view dos_name,
                             std::string_view line, std::string_view reader,
                             std::source_location where = std::source_location::current());
// The same for a file its caller has just read through and found ending
// inside a line or not (TextFile::data_ends_inside_a_line): it is not read
// again.
void append_end_of_data_line(const DosNames& names, std::string_view dos_name,
                             std::string_view line, std::string_view reader,
                             bool ends_inside_a_line,
                             std::source_location where = std::source_location::current());

}  // namespace survey
