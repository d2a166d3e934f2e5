// The GST converter SULVANE: turns a data logger's GST job file (".job") or
// observation file (".obs") into a raw file for the raw reader. A GST record
// may be spread over several physical lines; they are joined, each followed
// by one blank, until the record's terminator item is present ("21=" or "9="
// in a job file, "61=" in an observation file), and each joined record
// becomes one CR LF line of the raw file.
//
// The end-of-data line "0=99 1=0" is appended to the input file itself
// before it is read, and the conversion stops at the first line holding it,
// so every run grows the input by one line and a second run gives the same
// output. When the data ends earlier (a Ctrl-Z in the file), the conversion
// ends there just as normally. A record still being joined at the end is
// dropped. File errors end the tool with the error stop.
#pragma once

#include <string_view>

#include "common/tool_frame.h"

namespace survey {

enum class GstFileKind { job, observation };

// The end-of-data line the converter appends to its input and stops at.
constexpr std::string_view kGstEndOfDataLine = "0=99 1=0";

// True when a joined record holds its kind's terminator anywhere (a key
// such as 19 counts, since its item contains "9=").
bool gst_record_complete(std::string_view joined, GstFileKind kind);
// True when a physical line holds the end-of-data line's text anywhere, so
// that the conversion stops there.
bool gst_line_ends_data(std::string_view line);

// The whole dialogue: frame, questions, conversion.
void convert_gst_file(Tool& tool);
int run_sulvane(Tool& tool);

}  // namespace survey
