#include "common/code_table.h"

#include <cmath>

#include "common/angles.h"
#include "common/text.h"

namespace survey {

CodeTable read_code_table(TextFile& file) {
  CodeTable table;
  table.reserve(kCodeTableEntries);
  for (int i = 0; i < kCodeTableEntries; ++i) table.push_back(file.read_item());
  return table;
}

CodeTable load_code_table(const DosNames& names, std::string_view dos_name) {
  TextFile file = TextFile::open(names, dos_name, TextFile::Mode::input);
  CodeTable table = read_code_table(file);
  file.close();
  return table;
}

std::string_view code_table_text(const std::vector<std::string>& table, double n) {
  // A whole code below 1000, as every code a record stores, takes its entry
  // in integers: the same number the extended formula below gives, without
  // the x87 floor, whose rounding-mode switch costs more than the rest of
  // an export's line.
  if (n >= 0 && n < 1000 && static_cast<double>(static_cast<int>(n)) == n) {
    const auto code = static_cast<std::size_t>(n);
    const std::size_t entry = code + 1 - 4 * (code / 10);
    if (entry > table.size()) return {};
    return table[entry - 1];
  }
  // Two-digit codes whose units digit runs 0 to 5: entry 6 x tens + units + 1.
  const double index = wide(n) + 1 - 4 * std::floor(wide(n) / 10);
  // Codes the table has no entry for give the empty text, and nothing
  // outside the table is read: 96 to 99 and above (past entry 60), any
  // negative code (codes are never negative; the formula would give -1 to
  // -4 the entries 4 to 1), a NaN from a damaged record.
  const long long size = static_cast<long long>(table.size());
  const bool near_table = n >= 0 && index < static_cast<double>(size) + 1;
  const long long entry = near_table ? whole_number(index) : 0;
  if (entry < 1 || entry > size) return {};
  return table[static_cast<std::size_t>(entry - 1)];
}

void code_table_entry(const std::vector<std::string>& table, double n, std::string& s) {
  s = code_table_text(table, n);
}

void split_code_digits(double& a, double& b, double& c, double& d) {
  b = std::floor(wide(a) / 100);
  a = wide(a) - 100 * wide(b);
  c = std::floor(wide(a) / 10);
  d = wide(a) - 10 * wide(c);
}

}  // namespace survey
