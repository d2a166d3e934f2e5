// Fuzz target: the MOS converter PIRLOTH on a MOS file of any bytes.
// The run ends without an error stop; the raw file holds every line of the
// MOS file as read_line gives it, followed by one blank and CR LF, and
// nothing else; the raw reader reads it without an error stop.
#include <cstdint>
#include <string>

#include "convert/pirloth.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/raw_check.h"
#include "tests/support/test_tool.h"

using survey::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  survey::testing::TestTool t("xFIELD\nNEW.RAW\n");
  t.put_file("FIELD.MOS", input);
  const int error = survey::run_pirloth(t.tool());
  require(error == 0, "PIRLOTH stopped with error " + std::to_string(error));

  std::string expected;
  for (const std::string& line : survey::fuzzing::text_lines(input)) expected += line + " \r\n";
  require(t.file("NEW.RAW") == expected, "the raw file is not the MOS lines plus a blank");
  require(t.file("FIELD.MOS") == input, "the MOS file was changed");
  survey::fuzzing::require_readable_raw_file(t.dir() / "NEW.RAW");
  return 0;
}
