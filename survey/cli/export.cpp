// survey export NEH OUT: the points and lines of an NEH file as a drawing,
// a GIS layer or a list, in the format OUT's extension names.
#include <algorithm>
#include <cctype>
#include <ostream>

#include "common/text.h"
#include "platform/cp437.h"
#include "survey/cli/commands.h"
#include "survey/cli/linework_options.h"
#include "survey/export/pipeline.h"
#include "survey/grid/transform.h"

namespace survey::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Usage: survey export NEH OUT [options]\n"
    "\n"
    "Writes the points and lines of the NEH file NEH to OUT, in the format its\n"
    "extension names: .dxf (drawing), .gpkg (GeoPackage), .csv, .geojson, .kml,\n"
    ".shp (with OUT_lines.shp, and OUT_stations.shp with --job), .xml (LandXML).\n"
    "The code texts come from PCOD.TXT and ACBK.TXT. OUT appears only when it\n"
    "is complete.\n"
    "\n" SURVEY_LINEWORK_OPTIONS_HELP("  ")
    "  -f, --format F    the format, whatever the extension: csv, dxf, gpkg,\n"
    "                    geojson, kml, shp, landxml\n"
    "  --labels L        what the drawing's labels show: number, height,\n"
    "                    description, comma-separated (default number), or none\n"
    "  --order O         the CSV's columns (default PNEZD): P number, N northing,\n"
    "                    E easting, Z height, D description, C code, A abbreviation\n"
    "  --crs CRS         the grid of the NEH coordinates (EPSG:n), written into\n"
    "                    every format that holds one; GeoJSON and KML need it\n"
    "  --to-crs CRS      transform the coordinates into CRS\n"
    "  --allow-ballpark  accept a transformation PROJ can only do approximately\n"
    "  --spatial-index   give the GeoPackage's layers a spatial index\n"
    "  --stn STN         the known points: the ROs the job's stations sight are\n"
    "                    written too, in the layer ros, OUT_ros.shp, the drawing's\n"
    "                    layer RO or the LandXML group ros\n";

constexpr OptionRule kOwnOptions[] = {{"--format", true, "-f"},   {"--labels", true},
                                      {"--order", true},          {"--crs", true},
                                      {"--to-crs", true},         {"--allow-ballpark", false},
                                      {"--spatial-index", false}, {"--stn", true}};

std::string order_from(std::string text) {
  text = ascii_upper_case(text);
  if (text.empty() || text.find_first_not_of("PNEZDCA") != std::string::npos)
    throw UsageError("--order takes the letters P, N, E, Z, D, C and A, not \"" + text + "\"");
  return text;
}

ExportSettings settings_from(const Arguments& args) {
  ExportSettings s;
  s.destination = args.operands()[1];
  s.format = export_format(s.destination, args.value("--format"));
  if (auto labels = args.value("--labels")) s.labels = labels_option(*labels);
  if (auto order = args.value("--order")) s.csv_order = order_from(*order);
  s.crs = args.value("--crs").value_or("");
  s.to_crs = args.value("--to-crs").value_or("");
  s.allow_ballpark = args.has("--allow-ballpark");
  s.with_job = args.has("--job");
  s.spatial_index = args.has("--spatial-index");
  s.stn = stn_option(args, s.with_job).value_or(std::filesystem::path());
  if (!s.to_crs.empty() && s.crs.empty()) throw UsageError("--to-crs needs --crs");
  if ((s.format == ExportFormat::geojson || s.format == ExportFormat::kml) && s.crs.empty())
    throw UsageError(
        "GeoJSON and KML are in WGS 84 longitude and latitude: give the grid of "
        "the coordinates with --crs EPSG:n");
  if (!s.crs.empty()) require_known_crs(s.crs);
  if (!s.to_crs.empty()) require_known_crs(s.to_crs);
  return s;
}

std::unique_ptr<ExportWriter> writer_for(const ExportSettings& s, StagedOutput& staging) {
  if (s.format == ExportFormat::csv) return csv_writer(s, staging);
  if (s.format == ExportFormat::landxml) return landxml_writer(s, staging);
  if (s.format == ExportFormat::dxf) return dxf_writer(s, staging);
  return gis_writer(s, staging);
}

int run_export(const Words& words, Io& io) {
  const std::vector<OptionRule> options = with_linework_options(kOwnOptions);
  const Arguments args(words, options);
  args.expect_operands(2, 2, "NEH and OUT");
  const ExportSettings settings = settings_from(args);
  const LineworkSource source = linework_source(args.operands()[0], args, io.files);

  std::vector<std::filesystem::path> inputs = linework_inputs(io.files, source);
  if (!settings.stn.empty()) {
    inputs.push_back(settings.stn);
    inputs.push_back(find_job(io.files, source.job).ctl);
  }
  FileLayer layer = file_layer(io);
  StagedOutput staging(layer, settings.destination,
                       output_set(settings.format, settings.destination), inputs);
  const std::unique_ptr<ExportWriter> writer = writer_for(settings, staging);
  const ExportCounts counts = export_linework(layer, source, settings, *writer);
  staging.commit();
  io.err << io.program << ": " << counts.points << " points and " << counts.lines
         << " lines written to " << settings.destination.string() << "\n";
  if (counts.short_lines > 0)
    io.err << io.program << ": " << counts.short_lines
           << (counts.short_lines == 1 ? " line of a single point is"
                                       : " lines of a single point are")
           << " not drawn (a line needs two points)\n";
  for (const std::string& line : counts.warnings) io.err << io.program << ": " << line << "\n";
  return kExitDone;
}

}  // namespace

const Subcommand kExportCommand{"export", "write an NEH file's points and lines for CAD and GIS",
                                kUsage, run_export};

}  // namespace survey::cli
