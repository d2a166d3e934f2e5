// The writers of `survey export`: one per output format, fed the job's
// stations, the points and the finished lines in the order the linework
// reader hands them on (linework.h), each with the position the output
// holds it at, then finished. The positions come from the pipeline's one
// transformation stage (pipeline.h): a writer never transforms, it writes
// what it is given and names output_crs() where its format holds a grid.
// A writer makes its files under the staged paths it is given
// (survey/io/files.h); it never writes under the destination's own name.
//
// Failure: FileError naming the file and, for the GIS library, its words.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "survey/grid/transform.h"
#include "survey/io/files.h"
#include "survey/io/linework.h"

namespace survey::companion {

enum class ExportFormat { csv, dxf, gpkg, geojson, kml, shp, landxml };

// The format an extension (".dxf") or a -f name ("dxf", "landxml") names.
std::optional<ExportFormat> format_named(std::string name);
// The format of an export to `destination`: `named` (-f) when given, else
// the one its extension names; a UsageError when there is none.
ExportFormat export_format(const std::filesystem::path& destination,
                           const std::optional<std::string>& named);

// The names of the files an output of `format` to `destination` is made of
// in its folder, its own first: a shapefile's .shp, .shx, .dbf, .prj and
// .cpg for each layer (and the spatial indexes GIS programs add beside
// them, which would no longer fit), a GeoPackage's journal files.
std::vector<std::string> output_set(ExportFormat format, const std::filesystem::path& destination);

struct ExportSettings {
  ExportFormat format = ExportFormat::csv;
  std::filesystem::path destination;
  LabelParts labels;
  std::string csv_order = "PNEZD";
  // The grid of the NEH coordinates ("EPSG:27700"), and the one to write;
  // empty: none named.
  std::string crs;
  std::string to_crs;
  bool allow_ballpark = false;
  bool with_job = false;
  // The STN file of known points: the ROs the job's stations sight are
  // written too (GeoPackage, shapefiles, DXF, LandXML); empty: none.
  std::filesystem::path stn;
  bool spatial_index = false;  // GeoPackage only
};

// The grid of the positions an export writes: GeoJSON and KML are in WGS 84
// longitude and latitude; the others in --to-crs when given, else --crs;
// empty when none is named.
std::string output_crs(const ExportSettings& settings);

class ExportWriter {
 public:
  virtual ~ExportWriter() = default;
  // `at`: x the easting or longitude, y the northing or latitude, z the
  // height, in output_crs; a line's positions are its points' in order.
  virtual void station(const JobStation& station, const GridPoint& at) = 0;
  // An RO the job's stations sight, after the stations, before any point.
  virtual void ro(const StationCoordinates&, const GridPoint&) {}
  virtual void point(const NehPoint& point, const GridPoint& at) = 0;
  virtual void line(const Polyline& line, std::span<const GridPoint> at) = 0;
  // Closes every file; the caller then commits the staging.
  virtual void finish() = 0;
};

std::unique_ptr<ExportWriter> csv_writer(const ExportSettings& settings, StagedOutput& staging);
// LandXML 1.2, written as it comes.
std::unique_ptr<ExportWriter> landxml_writer(const ExportSettings& settings, StagedOutput& staging);
// A DXF drawing (export_dxf.cpp).
std::unique_ptr<ExportWriter> dxf_writer(const ExportSettings& settings, StagedOutput& staging);
// GeoPackage, GeoJSON, KML and shapefiles, through the GIS library.
std::unique_ptr<ExportWriter> gis_writer(const ExportSettings& settings, StagedOutput& staging);

// A name CAD programs take as a layer name: letters, digits, "_", "-" and
// "$" kept (letters upper-cased), every other character "_"; empty: "0".
std::string cad_layer_name(const std::string& description);

// A code table's text (CP437 bytes, as the DOS programs typed them) for
// the formats that hold UTF-8: trimmed and converted.
std::string utf8_text(const std::string& cp437);

}  // namespace survey::companion
