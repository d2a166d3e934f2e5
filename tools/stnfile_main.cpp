// stnfile: makes an STN file of known points from CSV text, and lists one
// as CSV. Host paths, not DOS names: this is an office tool of the shell.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/process_start.h"
#include "platform/tool_error.h"
#include "tools/stn_csv.h"

namespace {

constexpr const char* kUsage =
    "Usage: stnfile build POINTS.CSV OUT.STN\n"
    "       stnfile list IN.STN [OUT.CSV]\n"
    "       stnfile --help\n"
    "\n"
    "build  makes OUT.STN from a CSV of known points, one a line:\n"
    "         name,northing,easting,height\n"
    "       numbers as decimal text; a header line first is allowed. Names are\n"
    "       at most 8 characters. An existing OUT.STN is replaced.\n"
    "list   writes the points of IN.STN as CSV (to OUT.CSV, or the standard\n"
    "       output), every number in a form that reads back to the same value.\n";

// Returns the exit status 1, so a caller can report and leave in one statement; status 2 is kept
// for a command line that matches no form.
int fail(const std::string& message) {
  std::cerr << "stnfile: " << message << "\n";
  return 1;
}

int build(const std::string& csv_path, const std::string& stn_path) {
  std::ifstream in(csv_path, std::ios::binary);
  if (!in) return fail("cannot read " + csv_path);
  std::ostringstream text;
  text << in.rdbuf();
  // Parsing finishes before the write begins, so a CsvError leaves an existing OUT.STN as it was.
  const auto stations = survey::parse_station_csv(text.str());
  survey::write_stn_file(stn_path, stations);
  std::cerr << "stnfile: " << stations.size() << " points written to " << stn_path << "\n";
  return 0;
}

int list(const std::string& stn_path, const std::string* csv_path) {
  if (!std::filesystem::is_regular_file(stn_path)) return fail("no STN file " + stn_path);
  // The whole listing is built before OUT.CSV is opened, because opening truncates it and a failed
  // read must not cost the old contents.
  const std::string csv = survey::station_csv(survey::read_stn_file(stn_path));
  if (csv_path == nullptr) {
    std::cout << csv;
    return std::cout.flush() ? 0 : fail("cannot write the standard output");
  }
  std::ofstream out(*csv_path, std::ios::binary | std::ios::trunc);
  out << csv;
  // Flushing here brings a late write error out while it can still change the exit status. A
  // failed open ends here too, since the stream stays failed and the output above does nothing.
  return out.flush() ? 0 : fail("cannot write " + *csv_path);
}

}  // namespace

int main(int argc, char** argv) {
  survey::prepare_process_start();
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
      std::cout << kUsage;
      return 0;
    }
    if (args.size() == 3 && args[0] == "build") return build(args[1], args[2]);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "list")
      return list(args[1], args.size() == 3 ? &args[2] : nullptr);
  } catch (const survey::CsvError& e) {
    return fail(e.what());
  } catch (const survey::ToolError& e) {
    return fail("file error " + std::to_string(e.number()));
  }
  // Reached when no form fits: "build A.CSV" gives two arguments where build needs three. Usage
  // goes to standard error here, but to standard output for --help.
  std::cerr << kUsage;
  return 2;
}
