#include "common/code_table.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "common/angles.h"
#include "common/text.h"

namespace survey {

namespace {

// A code that is a whole number from 0 to 2^31 - 1, as every code of a DAT
// file is in practice, as an integer; nothing for any other value (a
// fraction, a negative number, -0, NaN). For such a code the digits below
// come out the same in integer arithmetic as in the extended arithmetic:
// its quotient by 10 or 100 lies at least 0.01 below the next whole number,
// far beyond the rounding of a 64-bit significand, so the floor is the
// integer quotient and every difference is exact. The integers spare the
// x87 divisions and rounding-mode switches of the general case.
std::optional<std::uint32_t> whole_code(double n) {
  constexpr double kLimit = 2147483648.0;  // 2^31
  if (std::signbit(n) || !(n < kLimit) || n != std::trunc(n)) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

}  // namespace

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
  const long long size = static_cast<long long>(table.size());
  long long entry = 0;
  // Two-digit codes whose units digit runs 0 to 5: entry 6 x tens + units + 1.
  if (const std::optional<std::uint32_t> code = whole_code(n)) {
    entry = static_cast<long long>(*code) + 1 - 4 * static_cast<long long>(*code / 10);
  } else {
    // Only an index near the table is made a whole number: a huge code or
    // a NaN from a damaged record never reaches the conversion.
    const double index = wide(n) + 1 - 4 * std::floor(wide(n) / 10);
    const bool near_table = n >= 0 && index < static_cast<double>(size) + 1;
    entry = near_table ? whole_number(index) : 0;
  }
  // Codes the table has no entry for give the empty text, and nothing
  // outside the table is read: 96 to 99 and above (past entry 60), any
  // negative code (codes are never negative; the formula would give -1 to
  // -4 the entries 4 to 1), a NaN.
  if (entry < 1 || entry > size) return {};
  return table[static_cast<std::size_t>(entry - 1)];
}

void code_table_entry(const std::vector<std::string>& table, double n, std::string& s) {
  s = code_table_text(table, n);
}

void split_code_digits(double& a, double& b, double& c, double& d) {
  if (const std::optional<std::uint32_t> code = whole_code(a)) {
    const std::uint32_t rest = *code % 100;
    b = *code / 100;
    a = rest;
    c = rest / 10;
    d = rest % 10;
    return;
  }
  b = std::floor(wide(a) / 100);
  a = wide(a) - 100 * wide(b);
  c = std::floor(wide(a) / 10);
  d = wide(a) - 10 * wide(c);
}

}  // namespace survey
