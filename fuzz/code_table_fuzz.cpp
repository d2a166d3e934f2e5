// Fuzz target: the code tables PCOD.TXT and ACBK.TXT read from any bytes.
// Reading ends with 60 entries of at most 255 characters each, or with the
// error stop 62 for a table that holds fewer than 60 items; no other stop.
// Every code, any double (NaN and infinities too, from the first 8 bytes),
// looks up an entry of the table or the empty text, never outside it.
#include <cstdint>
#include <string>

#include "common/code_table.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/test_tool.h"

using survey::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const survey::testing::TempDir dir;
  const std::filesystem::path path = dir.path() / "PCOD.TXT";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  survey::testing::write_bytes(path, input);

  survey::CodeTable table;
  const int error = survey::fuzzing::run_allowing(
      [&] {
        survey::TextFile file = survey::TextFile::open_path(path, survey::TextFile::Mode::input);
        table = survey::read_code_table(file);
      },
      {survey::err::kInputPastEnd});
  if (error != 0) return 0;
  require(table.size() == survey::kCodeTableEntries, "a table of other than 60 entries");
  for (const std::string& entry : table) require(entry.size() <= 255, "an entry longer than 255");

  std::string text;
  survey::code_table_entry(table, survey::fuzzing::double_at(input, 0), text);
  bool known = text.empty();
  for (const std::string& entry : table) known = known || entry == text;
  require(known, "a code looked up a text that is not in the table");
  return 0;
}
