// Fuzz target: the GST converter SULVANE on a job or observation file of
// any bytes (the first input byte chooses the kind, the rest is the file).
// - The input file grows by the end-of-data line "0=99 1=0" only (after a
//   CR LF when its last line had no line end);
// - the raw file holds exactly the joined records of the rules: physical
//   lines (as read_line gives them) each followed by one blank, joined until
//   the kind's terminator ("21=" or "9=" for a job, "61=" for observations)
//   is in the record, up to the first line holding the end-of-data text or
//   the end of the data (a Ctrl-Z before that line), where a record still
//   open is dropped; the run ends without an error stop;
// - the raw reader reads the raw file without an error stop.
#include <cstdint>
#include <string>
#include <vector>

#include "convert/sulvane.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/raw_check.h"
#include "tests/support/test_tool.h"

namespace {

using survey::fuzzing::require;

// The kind's terminator anywhere in the record, by a plain search: the
// model does not share the converter's own search.
bool terminated(const std::string& joined, survey::GstFileKind kind) {
  if (kind == survey::GstFileKind::observation) return joined.find("61=") != std::string::npos;
  return joined.find("21=") != std::string::npos || joined.find("9=") != std::string::npos;
}

std::string join_records(std::string_view input_after, survey::GstFileKind kind) {
  std::string raw;
  std::string joined;
  for (const std::string& line : survey::fuzzing::text_lines(input_after)) {
    if (line.find(survey::kGstEndOfDataLine) != std::string::npos) return raw;
    joined += line + " ";
    if (terminated(joined, kind)) {
      raw += joined + "\r\n";
      joined.clear();
    }
  }
  return raw;  // the data ended (a Ctrl-Z): a record still open is dropped
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool job = data[0] % 2 == 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const survey::GstFileKind kind =
      job ? survey::GstFileKind::job : survey::GstFileKind::observation;

  survey::testing::TestTool t(job ? "xY\nFIELD\nNEW.RAW\n" : "xN\nFIELD\nNEW.RAW\n");
  const std::string input_name = job ? "FIELD.JOB" : "FIELD.OBS";
  t.put_file(input_name, input);
  const int error = survey::run_sulvane(t.tool());

  const std::string after = t.file(input_name);
  require(survey::fuzzing::grew_by_end_of_data_line(input, after, survey::kGstEndOfDataLine),
          "the input file changed other than by the end-of-data line: " +
              survey::fuzzing::shown(after));
  require(error == 0, "SULVANE stopped with error " + std::to_string(error));
  require(t.file("NEW.RAW") == join_records(after, kind), "the raw file is not the joined records");
  survey::fuzzing::require_readable_raw_file(t.dir() / "NEW.RAW");
  return 0;
}
