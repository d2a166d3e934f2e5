// survey stations: the stations the observations determine, computed,
// adjusted and written to an STN file with the known points, so that the
// raw reader finds every station and asks for none.
#include <ostream>
#include <span>
#include <sstream>

#include "common/text.h"
#include "survey/cli/commands.h"
#include "survey/io/files.h"
#include "survey/stations/job.h"
#include "survey/stations/report.h"
#include "survey/stn/csv.h"

namespace survey::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: survey stations RAW... --known KNOWN.STN --out ALL.STN [--report REPORT]\n"
    "                       [--format text|json] [--sigma-direction SEC]\n"
    "                       [--sigma-distance MM,PPM] [--fixed NAME[,NAME...]]\n"
    "                       [--crs EPSG:n] [--geoid-height M] [--refraction K]\n"
    "\n"
    "Computes every station the raw files' observations determine (set-ups on\n"
    "new points, and points sighted by name from the stations), adjusts the\n"
    "network by least squares with the known points of KNOWN.STN held fixed,\n"
    "reports it, and writes ALL.STN: the known points and the adjusted stations,\n"
    "which the raw reader then orients every station on.\n"
    "\n"
    "  --known KNOWN.STN      the known points (an STN file, see survey stn)\n"
    "  --out ALL.STN          the STN file written, replaced whole when complete\n"
    "  --report REPORT        the report into this file (default: standard output)\n"
    "  --format text|json     the report as text (the default) or as JSON\n"
    "  --sigma-direction SEC  a priori standard deviation of a direction and a\n"
    "                         zenith angle, seconds (default 3)\n"
    "  --sigma-distance MM,PPM  of a distance, millimetres plus parts per million\n"
    "                         of it (default 3,2)\n"
    "  --fixed NAME,...       hold only these points of KNOWN.STN fixed; every other\n"
    "                         point of it that the observations reach is adjusted\n"
    "                         from its known coordinates (a second pass)\n"
    "  --crs EPSG:n           the projected grid of the coordinates: distances are\n"
    "                         reduced by its point scale factor and the height\n"
    "                         reduction to the ellipsoid\n"
    "  --geoid-height M       the geoid's height above the ellipsoid at the site\n"
    "                         (default 0), for the height reduction\n"
    "  --refraction K         the coefficient of refraction (default 0.13) of the\n"
    "                         curvature correction that --crs brings to heights\n"
    "\n"
    "Exit status: 0 the test passes and no residual is flagged, 1 a blunder\n"
    "flagged, the test failed or a station not determined, 2 wrong usage, 3 a\n"
    "file could not be read or written.\n";

constexpr OptionRule kOptions[] = {
    {"--known", true},           {"--out", true},
    {"--report", true},          {"--format", true},
    {"--sigma-direction", true}, {"--sigma-distance", true},
    {"--fixed", true},           {"--crs", true},
    {"--geoid-height", true},    {"--refraction", true},
};

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

void read_weights(const Arguments& args, Weights& w) {
  if (auto sec = args.value("--sigma-direction")) {
    const double value = decimal_option("--sigma-direction", *sec);
    if (!(value > 0)) throw UsageError("--sigma-direction wants seconds above 0");
    w.direction = value / 206264.80624709636;
  }
  if (auto text = args.value("--sigma-distance")) {
    const std::vector<std::string> parts = split(*text, ',');
    if (parts.size() != 2)
      throw UsageError("--sigma-distance wants MM,PPM (3,2 for 3 mm + 2 ppm), not \"" + *text +
                       "\"");
    w.distance_mm = decimal_option("--sigma-distance", parts[0]);
    w.distance_ppm = decimal_option("--sigma-distance", parts[1]);
    if (!(w.distance_mm > 0) || w.distance_ppm < 0)
      throw UsageError(
          "--sigma-distance wants millimetres above 0 and parts per million of 0 or more");
  }
}

StationsSettings settings_of(const Arguments& args) {
  StationsSettings s;
  for (const std::string& raw : args.operands()) s.raw_files.emplace_back(raw);
  const auto known = args.value("--known");
  if (!known) throw UsageError("--known KNOWN.STN is wanted: the known points");
  s.known = *known;
  read_weights(args, s.weights);
  if (auto fixed = args.value("--fixed"))
    for (const std::string& name : split(*fixed, ','))
      if (!name.empty()) s.held.push_back(point_name(name));
  if (auto crs = args.value("--crs")) s.crs = *crs;
  if (auto h = args.value("--geoid-height")) {
    if (s.crs.empty()) throw UsageError("--geoid-height goes with --crs");
    s.geoid_height = decimal_option("--geoid-height", *h);
  }
  if (auto k = args.value("--refraction")) {
    if (s.crs.empty())
      throw UsageError("--refraction goes with --crs (a plane system has no curvature)");
    s.refraction = decimal_option("--refraction", *k);
    if (s.refraction < -1 || s.refraction > 1)
      throw UsageError("--refraction wants a coefficient from -1 to 1");
  }
  return s;
}

void write_whole(FileLayer& layer, const std::filesystem::path& path, const std::string& bytes,
                 std::span<const std::filesystem::path> inputs) {
  StagedOutput staging(layer, path, {}, inputs);
  OutputFile file(layer, staging.staged_destination());
  file.write(bytes);
  file.close();
  staging.commit();
}

// A raw file named twice, under any name, would count each of its
// observations twice and make the network look better checked than it is.
void refuse_raw_file_twice(FileSystem& files, const std::vector<std::filesystem::path>& raw_files) {
  std::vector<std::pair<FileIdentity, std::size_t>> seen;
  for (std::size_t i = 0; i < raw_files.size(); ++i) {
    FileStatus status;
    if (files.status(raw_files[i], status) != 0) continue;
    for (const auto& [identity, first] : seen)
      if (identity == status.identity)
        throw UsageError(raw_files[i].string() + " is " + raw_files[first].string() +
                         " again: name each raw file once");
    seen.push_back({status.identity, i});
  }
}

int run_stations(const Words& words, Io& io) {
  const Arguments args(words, kOptions);
  if (args.operands().empty()) throw UsageError("no raw file named");
  const auto out = args.value("--out");
  if (!out) throw UsageError("--out ALL.STN is wanted: the STN file to write");
  const std::string format = args.value("--format").value_or("text");
  if (format != "text" && format != "json")
    throw UsageError("unknown format \"" + format + "\" (text or json)");
  const StationsSettings settings = settings_of(args);
  const auto report_path = args.value("--report");
  FileLayer layer = file_layer(io);
  refuse_raw_file_twice(layer.system, settings.raw_files);
  std::vector<std::filesystem::path> inputs = settings.raw_files;
  inputs.push_back(settings.known);
  for (const auto& input : inputs) {
    refuse_same_file(layer, *out, input);
    if (report_path) refuse_same_file(layer, *report_path, input);
  }
  if (report_path) refuse_same_file(layer, *report_path, *out);

  StationsJob job;
  try {
    job = compute_stations(layer, settings);
  } catch (const std::runtime_error& e) {
    if (dynamic_cast<const UsageError*>(&e) || dynamic_cast<const FileError*>(&e)) throw;
    io.err << io.program << ": " << e.what() << "; nothing written\n";
    return kExitCheckFailed;
  }
  std::string stn;
  try {
    for (const StationCoordinates& s : all_stations(job)) stn += stn_record_bytes(s);
  } catch (const CsvError& e) {
    throw FileError(std::string("cannot write ") + *out + ": " + e.what());
  }
  const std::string report =
      format == "json" ? stations_report_json(job) : stations_report_text(job);
  write_whole(layer, *out, stn, inputs);
  if (report_path) {
    write_whole(layer, *report_path, report, inputs);
  } else {
    io.out << report;
    if (!io.out.flush()) throw FileError("cannot write the standard output");
  }
  io.err << io.program << ": stations computed: " << job.adjustment.stations.size() << "; "
         << counted(stn.size() / kStnRecordLength, "point") << " written to " << *out << "\n";
  return job.all_well() ? kExitDone : kExitCheckFailed;
}

}  // namespace

const Subcommand kStationsCommand{
    "stations", "compute and adjust the stations the observations determine", kUsage, run_stations};

}  // namespace survey::cli
