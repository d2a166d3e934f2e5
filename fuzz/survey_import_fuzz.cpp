// Fuzz target: `survey import` over a field file of any bytes, in the
// format its first byte names (G GSI, R RW5, S SDR33, N Nikon RAW, L
// LandXML; another byte picks one by its value). The import either stops
// with an ImportFault naming the field file, or writes a raw file the raw
// reader reads as it was meant: every record a station (2=), an RO or an
// observation (5=), of items KEY=VALUE each followed by one blank, CR LF
// at the end, values without blanks, and no text the raw reader would
// take for the end of the data ("0=99", "! ", "-9" at its start) or for an
// item the record does not carry, and none longer than the 255 characters
// the raw reader reads of a line. The STN file holds whole records.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "survey/import/importer.h"
#include "survey/io/errors.h"
#include "tests/support/test_tool.h"

using survey::fuzzing::require;
using survey::fuzzing::shown;

namespace {

namespace fs = std::filesystem;
using survey::companion::FieldFormat;

void check_record(const std::string& record) {
  require(record.starts_with("2=") || record.starts_with("5="),
          "a record of neither kind: " + shown(record));
  require(record.ends_with(" "), "a record whose last item has no blank: " + shown(record));
  require(record.size() <= 255, "a record longer than the raw reader reads: " + shown(record));
  require(record.find("0=") == std::string::npos, "a record holding \"0=\": " + shown(record));
  require(record.find("! ") == std::string::npos, "a record holding \"! \": " + shown(record));
  require(record.find("-9") != 0 && record.find("-9") != 1,
          "a record the reader stops at: " + shown(record));
  std::size_t at = 0;
  while (at < record.size()) {
    const std::size_t equals = record.find('=', at);
    const std::size_t blank = record.find(' ', at);
    require(equals != std::string::npos && blank != std::string::npos && equals < blank,
            "an item without its \"=\": " + shown(record));
    const std::string key = record.substr(at, equals - at);
    require(key == "2" || key == "3" || key == "4" || key == "5" || key == "6" || key == "7" ||
                key == "8" || key == "9" || key == "21",
            "an item of key " + shown(key) + ": " + shown(record));
    require(
        record.find('=', equals + 1) == std::string::npos || record.find('=', equals + 1) > blank,
        "a value holding \"=\": " + shown(record));
    at = blank + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr FieldFormat kFormats[] = {FieldFormat::gsi, FieldFormat::rw5, FieldFormat::sdr33,
                                             FieldFormat::nikon, FieldFormat::landxml};
  const std::string_view letters = "GRSNL";
  const std::size_t pick = letters.find(static_cast<char>(data[0]));
  const FieldFormat format = kFormats[pick != std::string_view::npos ? pick : data[0] % 5];
  survey::testing::TempDir dir;
  const fs::path field = dir.path() / "FIELD";
  survey::testing::write_bytes(field,
                               std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  survey::companion::ImportSettings settings;
  settings.field = field;
  settings.raw = dir.path() / "OUT.RAW";
  settings.stations = dir.path() / "OUT.STN";
  settings.format = format;
  settings.unmapped = 0;
  settings.code_tables = dir.path();
  std::ostringstream listing;
  survey::companion::ImportSummary summary;
  try {
    summary = survey::companion::import_field_file(settings, listing, [](const std::string&) {});
  } catch (const survey::companion::ImportFault& fault) {
    require(std::string_view(fault.what()).starts_with(field.string()), "a fault naming no file");
    require(!fs::exists(settings.raw), "a raw file written despite a fault");
    return 0;
  }
  // A file of known points only writes its STN file and no raw file.
  if (!fs::exists(settings.raw)) {
    require(summary.set_ups == 0 && summary.observations == 0,
            "no raw file written for a file with observations");
    require(fs::exists(*settings.stations) && fs::file_size(*settings.stations) % 32 == 0,
            "neither a raw file nor a whole STN file written");
    return 0;
  }
  const std::string raw = survey::testing::read_bytes(settings.raw);
  std::size_t at = 0;
  while (at < raw.size()) {
    const std::size_t end = raw.find("\r\n", at);
    require(end != std::string::npos, "a raw record without CR LF");
    const std::string record = raw.substr(at, end - at);
    require(record.find_first_of("\r\n") == std::string::npos, "a line end inside a record");
    check_record(record);
    at = end + 2;
  }
  require(fs::file_size(*settings.stations) % 32 == 0, "an STN file of a part-record");
  return 0;
}
