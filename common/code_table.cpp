#include "common/code_table.h"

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

}  // namespace survey
