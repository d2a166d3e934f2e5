// Helpers shared by the fuzz targets. A broken property is reported the way
// the fuzzer understands: a message on standard error, then abort(), so the
// input is saved as a crash. Inputs that hold several files are split into
// sections at the marker line kSectionMark.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tool_error.h"

namespace survey::fuzzing {

// Ends the run with `what` when `holds` is false.
void require(bool holds, std::string_view what);

// A text for a message: printable ASCII as it is, other bytes as \xNN.
std::string shown(std::string_view text);

// The marker between the files of one input; seeds write it on a line of
// its own.
constexpr std::string_view kSectionMark = "\n~~~~\n";

// The first `count` sections of `data` (missing ones are empty; the last
// takes the rest, markers included).
std::vector<std::string> split_sections(std::string_view data, std::size_t count);

// Runs `work`; an error stop whose number is not among `allowed` is a
// finding. Returns the error number, 0 when none was thrown.
int run_allowing(const std::function<void()>& work, std::initializer_list<int> allowed);

// The lines read_line gives from a file of these bytes, by the rules
// written out directly: a CR ends a line and the LFs right after it are
// skipped, an LF alone ends a line, a line holds at most 255
// characters, and the data ends at the first Ctrl-Z.
std::vector<std::string> text_lines(std::string_view data);

// True when `after` is `before` with the end-of-data line `line` and CR LF
// appended: at once, or after a CR LF that ends an open last line.
bool grew_by_end_of_data_line(std::string_view before, std::string_view after,
                              std::string_view line);

// A code table of 60 items ("C0,C1,...,C59" and a line end), as PCOD.TXT
// and ACBK.TXT hold them; `prefix` starts every text.
std::string code_table_text(std::string_view prefix);

// The bytes of the whole records of a record file of `length`-byte records.
std::string_view whole_records(std::string_view bytes, std::size_t length);

// The double of 8 bytes of `data` from `offset` (zero bytes past its end).
double double_at(std::string_view data, std::size_t offset);

}  // namespace survey::fuzzing
