// The code tables PCOD.TXT and ACBK.TXT: the texts of the two-digit point
// codes, 60 comma-separated items of a text file in the current directory,
// laid out in ten groups of six (the group of tens digit t holds the codes
// t0 to t5). Entry i of the file is element i - 1 of the table; the lookup
// of a code is code_table_entry below. Items after the 60th are not
// read.
//
// Failure: a missing file is ToolError 53 and a file of fewer than 60
// items 62 (from TextFile), an error stop for the tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text_file.h"
#include "platform/dos_names.h"

namespace survey {

constexpr int kCodeTableEntries = 60;
constexpr std::string_view kPointCodeTableName = "PCOD.TXT";
constexpr std::string_view kAltCodeTableName = "ACBK.TXT";

using CodeTable = std::vector<std::string>;

// Reads the next 60 items of an open table file.
CodeTable read_code_table(TextFile& file);
// Opens the named table file, reads its 60 items and closes it.
CodeTable load_code_table(const DosNames& names, std::string_view dos_name);

// s = the table entry for code n, at index n + 1 - 4 x floor(n / 10)
// (table[0] is entry 1): codes 0 to 95 ending in 0 to 5 map onto entries
// 1 to 60. A negative code, or one whose index falls outside the table
// (96 to 99 for 60 entries), gives "".
void code_table_entry(const std::vector<std::string>& table, double n, std::string& s);
// The same text where the table holds it.
std::string_view code_table_text(const std::vector<std::string>& table, double n);

// b = hundreds, c = tens, d = units of a; a = a without its hundreds
// (157 gives b = 1, a = 57, c = 5, d = 7).
void split_code_digits(double& a, double& b, double& c, double& d);

}  // namespace survey
