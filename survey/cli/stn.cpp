// survey stn build|list: the STN file of known points, made from CSV text
// and listed as CSV (survey/stn/csv.h holds the two forms).
#include <ostream>

#include "common/text.h"
#include "survey/cli/commands.h"
#include "survey/io/files.h"
#include "survey/stn/csv.h"

namespace survey::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: survey stn build POINTS.CSV OUT.STN\n"
    "       survey stn list IN.STN [OUT.CSV]\n"
    "       (stnfile build|list ... is the same; stnfile --version prints\n"
    "       its version)\n"
    "\n"
    "build  makes OUT.STN from a CSV of known points, one a line:\n"
    "         name,northing,easting,height\n"
    "       numbers with a decimal point; a header line first may name the\n"
    "       columns in any order (name|point|station|id, northing|north|n,\n"
    "       easting|east|e, height|elevation|level|h|z). Names are at most 8\n"
    "       characters, each point once. An existing OUT.STN is replaced when\n"
    "       the new one is complete.\n"
    "list   writes the points of IN.STN as CSV (to OUT.CSV, or the standard\n"
    "       output), every number in a form that reads back to the same value.\n";

// OUT made whole in the staging folder and put in the old one's place; an
// input that is OUT by any name is refused before anything is written.
void write_whole_file(FileLayer& layer, const std::filesystem::path& path,
                      const std::filesystem::path& input, const std::vector<std::string>& pieces) {
  const std::filesystem::path inputs[] = {input};
  StagedOutput staging(layer, path, {}, inputs);
  OutputFile file(layer, staging.staged_destination());
  for (const std::string& piece : pieces) file.write(piece);
  file.close();
  staging.commit();
}

int build(const Words& operands, Io& io) {
  const std::string& csv_path = operands[1];
  const std::string& stn_path = operands[2];
  FileLayer layer = file_layer(io);
  refuse_same_file(layer, stn_path, csv_path);
  std::vector<StationCoordinates> stations;
  try {
    stations = parse_station_csv(read_file(layer, csv_path));
  } catch (const CsvError& e) {
    throw FileError(csv_path + ": " + e.what());
  }
  // An empty STN file orients nothing: the CSV was not the one meant.
  if (stations.empty()) throw FileError(csv_path + " holds no point");
  std::vector<std::string> records;
  for (const StationCoordinates& s : stations) records.push_back(stn_record_bytes(s));
  write_whole_file(layer, stn_path, csv_path, records);
  io.err << io.program << ": " << counted(stations.size(), "point") << " written to " << stn_path
         << "\n";
  return kExitDone;
}

int list(const Words& operands, Io& io) {
  const std::string& stn_path = operands[1];
  FileLayer layer = file_layer(io);
  if (operands.size() == 3) refuse_same_file(layer, operands[2], stn_path);
  const std::string bytes = read_file(layer, stn_path);
  const std::vector<StationCoordinates> stations = stn_records(bytes);
  // Another file of the suite read as 32-byte records gives names of
  // binary bytes or numbers no survey has: refused, not listed as points.
  for (std::size_t i = 0; i < stations.size(); ++i)
    if (const std::string fault = stn_record_fault(stations[i]); !fault.empty())
      throw FileError(stn_path + " is not an STN file: record " + std::to_string(i + 1) + " " +
                      fault);
  if (const std::size_t part = stn_part_record_bytes(bytes); part != 0)
    io.err << io.program << ": " << stn_path << " ends in a part-record of " << part
           << " bytes, left out\n";
  const std::string csv = station_csv(stations);
  if (operands.size() == 2) {
    io.out << csv;
    if (!io.out.flush()) throw FileError("cannot write the standard output");
    return kExitDone;
  }
  write_whole_file(layer, operands[2], stn_path, {csv});
  return kExitDone;
}

int run_stn(const Words& words, Io& io) {
  const Arguments args(words, {});
  const Words& operands = args.operands();
  if (operands.empty()) throw UsageError("build or list?");
  if (operands[0] == "build") {
    args.expect_operands(3, 3, "build POINTS.CSV OUT.STN");
    return build(operands, io);
  }
  if (operands[0] == "list") {
    args.expect_operands(2, 3, "list IN.STN [OUT.CSV]");
    return list(operands, io);
  }
  throw UsageError("unknown action " + operands[0] + " (build or list)");
}

}  // namespace

const Subcommand kStnCommand{"stn", "make an STN file of known points from CSV, or list one",
                             kUsage, run_stn};

}  // namespace survey::cli
