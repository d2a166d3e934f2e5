// survey import FIELD OUT.RAW: a field file of another instrument's format
// into the suite's raw file (survey/import/importer.h does the work).
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "survey/cli/commands.h"
#include "survey/import/codes.h"
#include "survey/import/importer.h"

namespace survey::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: survey import FIELD OUT.RAW [-f FORMAT] [--known KNOWN.STN]\n"
    "         [--codes MAP.csv] [--unmapped CODE] [--stations OUT.STN]\n"
    "         [--faces mean|keep] [--face-tolerance SEC] [--to-metres]\n"
    "\n"
    "Turns a field file of another instrument's format into the suite's raw\n"
    "file, which forlundi reads: a station record for each set-up, an RO\n"
    "record for each backsight (at most two a set-up), an observation record\n"
    "for each other sighting, angles as packed DDD.MMSS.\n"
    "\n"
    "Formats, told from the file's content (-f FORMAT names it):\n"
    "  gsi      Leica GSI-8 and GSI-16 measurement and code blocks\n"
    "  rw5      Carlson RW5 (OC, BK, LS, SS/TR, BD/BR/FD/FR, SP, MO, notes)\n"
    "  sdr33    Sokkia SDR33 and SDR2x (station, target, backsight,\n"
    "           observation, coordinate and note records)\n"
    "  nikon    Nikon RAW v2.00 (CO, MP/MC, ST, F1/F2, SS, CP, SO)\n"
    "  landxml  LandXML 1.2 surveys (InstrumentSetup, Backsight,\n"
    "           RawObservation, ObservationGroup, CgPoints)\n"
    "\n"
    "Options:\n"
    "  --known KNOWN.STN   known points: a GSI sighting of one is an RO\n"
    "  --codes MAP.csv     text field codes to suite codes, \"code,number\" lines;\n"
    "                      unmapped texts are matched against PCOD.TXT's\n"
    "  --unmapped CODE     the suite code of field codes nothing maps (else the\n"
    "                      import stops, listing them)\n"
    "  --stations OUT.STN  the coordinates the field file holds (and KNOWN.STN's)\n"
    "                      as an STN file for forlundi\n"
    "  --faces mean|keep   mean the two faces of a sighting (default), or write both\n"
    "  --face-tolerance SEC  the collimation and index difference a face pair\n"
    "                      may show before it is reported (default 20)\n"
    "  --to-metres         lengths in feet converted to metres\n"
    "\n"
    "Exit status: 0 done, 1 the field file holds a fault (nothing written),\n"
    "2 wrong usage, 3 a file could not be read or written.\n";

constexpr OptionRule kOptions[] = {
    {"--format", true, "-f"}, {"--known", true}, {"--codes", true},          {"--unmapped", true},
    {"--stations", true},     {"--faces", true}, {"--face-tolerance", true}, {"--to-metres", false},
};

ImportSettings settings_from(const Arguments& args) {
  args.expect_operands(2, 2, "FIELD and OUT.RAW");
  ImportSettings s;
  s.field = args.operands()[0];
  s.raw = args.operands()[1];
  if (auto format = args.value("--format")) {
    s.format = format_from_name(*format);
    if (!s.format)
      throw UsageError("unknown format " + *format + " (gsi, rw5, sdr33, nikon or landxml)");
  }
  if (auto known = args.value("--known")) s.known = *known;
  if (auto codes = args.value("--codes")) s.codes = *codes;
  if (auto stations = args.value("--stations")) s.stations = *stations;
  if (auto unmapped = args.value("--unmapped")) {
    const long long code = whole_number_option("--unmapped", *unmapped);
    if (code == 10) throw UsageError("--unmapped 10 is the raw file's RO mark: give another code");
    if (code < 0 || code > kHighestSuiteCode)
      throw UsageError("--unmapped " + *unmapped + ": " + kSuiteCodeRange);
    s.unmapped = static_cast<long>(code);
  }
  if (auto faces = args.value("--faces")) {
    if (*faces != "mean" && *faces != "keep")
      throw UsageError("--faces wants mean or keep, not \"" + *faces + "\"");
    s.keep_faces = *faces == "keep";
  }
  if (auto tolerance = args.value("--face-tolerance")) {
    char* end = nullptr;
    const double value = std::strtod(tolerance->c_str(), &end);
    if (tolerance->empty() || end != tolerance->c_str() + tolerance->size() ||
        !std::isfinite(value) || value < 0)
      throw UsageError("--face-tolerance wants seconds of 0 or more, not \"" + *tolerance + "\"");
    s.face_tolerance = value;
  }
  s.to_metres = args.has("--to-metres");
  return s;
}

int run_import(const Words& words, Io& io) {
  const Arguments args(words, kOptions);
  const ImportSettings settings = settings_from(args);
  auto note = [&](const std::string& line) { io.err << io.program << ": " << line << "\n"; };
  try {
    FileLayer layer = file_layer(io);
    const ImportSummary summary = import_field_file(layer, settings, io.out, note);
    note(settings.field.string() + " (" + std::string(format_name(summary.format)) +
         "): " + summary.line());
    if (settings.stations)
      note(std::to_string(summary.known_points) +
           (summary.known_points == 1 ? " known point" : " known points") +
           " of the field file written to " + settings.stations->string());
    if (!summary.raw_written)
      note(settings.field.string() + " holds no observation: no raw file written (" +
           settings.raw.string() + " left as it was)");
    if (!io.out.flush()) throw FileError("cannot write the standard output");
    return kExitDone;
  } catch (const ImportFault& fault) {
    note(fault.what());
    return kExitCheckFailed;
  }
}

}  // namespace

const Subcommand kImportCommand{
    "import", "read a GSI, RW5, SDR33, Nikon RAW or LandXML survey into a raw file", kUsage,
    run_import};

}  // namespace survey::cli
