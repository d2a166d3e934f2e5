// Fuzz target: the reduction QUENZIA over FRD, DAT and NEH files of any
// bytes (three sections of the input; the first byte of the FRD section
// also answers the printer question: odd means printing). Short files,
// part-records, texts that are no numbers and NaN or infinite doubles.
// - The run ends without an error stop, or with 63 or 5 when an FRD record
//   names a DAT record number that cannot be used (damage no raw reader
//   writes);
// - no NEH record that held a point (stored northing not 0) is changed,
//   the file only grows, and no record it adds is free (stored northing 0).
#include <cstdint>
#include <string>

#include "common/job_files.h"
#include "common/random_file.h"
#include "fuzz/fuzz_support.h"
#include "reduce/quenzia.h"
#include "tests/support/test_tool.h"

namespace {

using survey::fuzzing::require;

bool filled(std::string_view neh, std::size_t record) {
  return survey::bytes_to_double(neh.substr(record * survey::kNehRecordLength, 8)) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sections = survey::fuzzing::split_sections(
      std::string_view(reinterpret_cast<const char*>(data), size), 3);
  const std::string &frd = sections[0], &dat = sections[1], &neh = sections[2];
  const bool printing = !frd.empty() && frd[0] % 2 != 0;

  survey::testing::TestTool t(printing ? "xY\nOUT\nJOB\n" : "xN\nOUT\nJOB\n");
  t.put_file("PCOD.TXT", survey::fuzzing::code_table_text("code "));
  t.put_file("JOB.FRD", frd);
  t.put_file("JOB.DAT", dat);
  if (!neh.empty()) t.put_file("OUT.NEH", neh);
  const int error = survey::run_quenzia(t.tool());
  require(error == 0 || error == survey::err::kBadRecordNumber ||
              error == survey::err::kIllegalFunctionCall,
          "QUENZIA stopped with error " + std::to_string(error));

  const std::string after = t.has_file("OUT.NEH") ? t.file("OUT.NEH") : "";
  require(after.size() >= neh.size(), "the NEH file shrank");
  const std::size_t old_records = neh.size() / survey::kNehRecordLength;
  for (std::size_t r = 0; r < old_records; ++r) {
    if (!filled(neh, r)) continue;
    require(after.compare(r * survey::kNehRecordLength, survey::kNehRecordLength, neh,
                          r * survey::kNehRecordLength, survey::kNehRecordLength) == 0,
            "NEH point " + std::to_string(r + 1) + " was rewritten");
  }
  for (std::size_t r = 0; r < after.size() / survey::kNehRecordLength; ++r) {
    const bool old = r < old_records &&
                     after.compare(r * survey::kNehRecordLength, survey::kNehRecordLength, neh,
                                   r * survey::kNehRecordLength, survey::kNehRecordLength) == 0;
    if (!old && r * survey::kNehRecordLength + 8 <= after.size())
      require(filled(after, r), "a free record was written as NEH point " + std::to_string(r + 1));
  }
  return 0;
}
