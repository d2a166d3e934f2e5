#include "tests/support/job_fixtures.h"

#include <string>

namespace survey::testing {

CodeTable numbered_code_table(char letter, std::string_view rest, int digits) {
  CodeTable table;
  for (int i = 1; i <= kCodeTableEntries; ++i) {
    std::string number = std::to_string(i);
    if (static_cast<int>(number.size()) < digits)
      number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
    table.push_back(letter + number + std::string(rest));
  }
  return table;
}

std::string code_table_text(const CodeTable& table, int items) {
  const int count = items < 0 ? static_cast<int>(table.size()) : items;
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += table[static_cast<std::size_t>(i - 1)] + (i % 6 == 0 || i == count ? "\r\n" : ",");
  return text;
}

std::string code_table(char letter) { return code_table_text(numbered_code_table(letter)); }

}  // namespace survey::testing
