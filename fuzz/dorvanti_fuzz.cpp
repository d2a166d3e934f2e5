// Fuzz target: the export DORVANTI over an NEH file of any bytes (short,
// part-records, NaN and infinite doubles) and any start number typed (the
// second section, up to its first line end; a start number refused is
// asked again and answered 1).
// - The run ends without an error stop and leaves the NEH file as it was;
// - the XYZ file holds one CR LF line per whole NEH record and nothing else;
// - a line is the 69 characters of its template unless a number overflows
//   its field ("%"); a NaN or infinite value shows as "% NAN " / "% INF " /
//   "%-INF ", the print forms of the values that are no numbers.
#include <cmath>
#include <cstdint>
#include <string>

#include "common/job_files.h"
#include "common/random_file.h"
#include "export/dorvanti.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/test_tool.h"

namespace {

using survey::fuzzing::require;

bool finite_record(std::string_view record) {
  for (std::size_t offset = 0; offset < record.size(); offset += 8)
    if (!std::isfinite(survey::bytes_to_double(record.substr(offset, 8)))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sections = survey::fuzzing::split_sections(
      std::string_view(reinterpret_cast<const char*>(data), size), 2);
  const std::string& neh = sections[0];
  std::string start = sections[1].substr(0, sections[1].find_first_of("\r\n"));

  survey::testing::TestTool t("xPTS\n" + start + "\n1\n");
  t.put_file("PCOD.TXT", survey::fuzzing::code_table_text("description "));
  t.put_file("ACBK.TXT", survey::fuzzing::code_table_text("a"));
  t.put_file("PTS.NEH", neh);
  const int error = survey::run_dorvanti(t.tool());
  require(error == 0, "DORVANTI stopped with error " + std::to_string(error));
  require(t.file("PTS.NEH") == neh, "the NEH file was changed");

  const std::string xyz = t.file("PTS.XYZ");
  const std::size_t records = neh.size() / survey::kNehRecordLength;
  std::size_t pos = 0;
  for (std::size_t r = 0; r < records; ++r) {
    const std::size_t end = xyz.find("\r\n", pos);
    require(end != std::string::npos, "XYZ line " + std::to_string(r + 1) + " is missing");
    const std::string line = xyz.substr(pos, end - pos);
    pos = end + 2;
    const std::string_view record =
        std::string_view(neh).substr(r * survey::kNehRecordLength, survey::kNehRecordLength);
    if (line.find('%') == std::string::npos)
      require(line.size() == 69, "an XYZ line of " + std::to_string(line.size()) + " characters");
    if (!finite_record(record))
      require(line.find("NAN") != std::string::npos || line.find("INF") != std::string::npos,
              "a NaN or infinite value not shown as NAN or INF: " + survey::fuzzing::shown(line));
  }
  require(pos == xyz.size(), "more XYZ lines than NEH records");
  return 0;
}
