// GeoPackage, GeoJSON, KML and shapefiles through GDAL/OGR.
//
// Geometries put the easting in x and the northing in y (or longitude and
// latitude), the height in z. GeoPackage and shapefiles hold a points, a
// lines and, with a job, a stations layer (with --stn also a ros layer);
// a shapefile holds one geometry type, so OUT.shp has the points,
// OUT_lines.shp the lines, OUT_stations.shp the stations and OUT_ros.shp
// the ROs. GeoJSON and KML hold points and lines
// together, in WGS 84 longitude and latitude.
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>

#include "common/angles.h"
#include "common/text.h"
#include "survey/export/formats.h"
#include "survey/grid/transform.h"

namespace survey::companion {

namespace {

std::string gdal_words() {
  const std::string message = CPLGetLastErrorMsg();
  return message.empty() ? "the GIS library failed" : message;
}

// The field names of one format: a shapefile takes at most 10 characters.
struct FieldNames {
  const char* description;
  const char* abbreviation;
  const char* first_point;
  const char* last_point;
  const char* point_count;
  const char* bearing_correction;      // decimal degrees
  const char* bearing_correction_dms;  // packed DMS, as the FRD file holds it
};
constexpr FieldNames kLongNames{
    "description", "abbreviation",       "first_point",           "last_point",
    "point_count", "bearing_correction", "bearing_correction_dms"};
constexpr FieldNames kShapefileNames{"descript", "abbrev",   "first_pt", "last_pt",
                                     "points",   "brg_corr", "brg_dms"};

// A packed DMS angle (359.5959) in decimal degrees, for GIS programs.
double decimal_degrees(double packed) {
  double radians = packed;
  dms_to_radians(radians);
  return static_cast<double>(radians * 180.0L / half_turn());
}

class GisWriter : public ExportWriter {
 public:
  GisWriter(const ExportSettings& settings, StagedOutput& staging)
      : settings_(settings),
        names_(settings.format == ExportFormat::shp ? kShapefileNames : kLongNames) {
    GDALAllRegister();
    CPLSetConfigOption("PROJ_NETWORK", "OFF");
    CPLPushErrorHandler(CPLQuietErrorHandler);
    set_up_grids();
    open_dataset(staging);
    create_layers();
    if (settings_.format == ExportFormat::gpkg && settings_.spatial_index) {
      layer_ = &staging.layer();
      spool_path_ = staging.scratch(settings.destination.filename().string() + ".lines");
      spool_.emplace(*layer_, spool_path_);
    }
    if (settings_.format == ExportFormat::gpkg)
      in_transaction_ = dataset_->StartTransaction() == OGRERR_NONE;
  }
  ~GisWriter() override {
    dataset_.reset();
    CPLPopErrorHandler();
  }

  void station(const JobStation& s, const GridPoint& at) override {
    if (stations_ == nullptr) return;
    OGRFeature feature(stations_->GetLayerDefn());
    feature.SetField("name", utf8_text(s.name).c_str());
    feature.SetField("northing", s.northing);
    feature.SetField("easting", s.easting);
    feature.SetField("height", s.height);
    feature.SetField(names_.bearing_correction, decimal_degrees(s.bearing_correction));
    feature.SetField(names_.bearing_correction_dms, shortest_text(s.bearing_correction).c_str());
    set_point(feature, at);
    add(stations_, feature);
  }

  void ro(const StationCoordinates& r, const GridPoint& at) override {
    if (ros_ == nullptr) return;
    OGRFeature feature(ros_->GetLayerDefn());
    feature.SetField("name", utf8_text(r.name).c_str());
    feature.SetField("northing", r.northing);
    feature.SetField("easting", r.easting);
    feature.SetField("height", r.height);
    set_point(feature, at);
    add(ros_, feature);
  }

  void point(const NehPoint& p, const GridPoint& at) override {
    OGRFeature feature(points_->GetLayerDefn());
    feature.SetField("kind", "point");
    feature.SetField("number", static_cast<GIntBig>(p.number));
    feature.SetField("northing", p.northing);
    feature.SetField("easting", p.easting);
    feature.SetField("height", p.height);
    feature.SetField("code", static_cast<int>(p.code));
    feature.SetField(names_.description, utf8_text(p.description).c_str());
    feature.SetField(names_.abbreviation, utf8_text(p.abbreviation).c_str());
    feature.SetField("special", p.special ? 1 : 0);
    set_point(feature, at);
    add(points_, feature);
  }

  void line(const Polyline& l, std::span<const GridPoint> at) override {
    if (l.points.size() < 2) return;  // a polyline needs two vertices
    SpooledLine s{static_cast<int>(l.code),
                  utf8_text(l.description),
                  l.points.front().number,
                  l.points.back().number,
                  {at.begin(), at.end()}};
    if (spool_)
      spool_->write(spooled(s));
    else
      add_line(s);
  }

  void finish() override {
    if (spool_) add_spooled_lines();
    if (in_transaction_ && dataset_->CommitTransaction() != OGRERR_NONE)
      throw FileError("cannot write " + settings_.destination.string() + ": " + gdal_words());
    in_transaction_ = false;
    CPLErrorReset();
    GDALDataset* raw = dataset_.release();
    GDALClose(raw);
    if (CPLGetLastErrorType() >= CE_Failure)
      throw FileError("cannot write " + settings_.destination.string() + ": " + gdal_words());
  }

 private:
  void set_up_grids() {
    const std::string output = output_crs(settings_);
    if (!output.empty()) {
      srs_ = std::make_unique<OGRSpatialReference>();
      srs_->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
      if (srs_->importFromWkt(crs_wkt(output).c_str()) != OGRERR_NONE)
        throw UsageError("unknown coordinate reference system " + output);
    }
  }

  void open_dataset(StagedOutput& staging) {
    static const std::map<ExportFormat, const char*> drivers = {
        {ExportFormat::gpkg, "GPKG"},
        {ExportFormat::geojson, "GeoJSON"},
        {ExportFormat::kml, "KML"},
        {ExportFormat::shp, "ESRI Shapefile"}};
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(drivers.at(settings_.format));
    if (driver == nullptr)
      throw FileError(std::string("the GIS library has no ") + drivers.at(settings_.format) +
                      " driver");
    std::filesystem::path where = staging.staged_destination();
    if (settings_.format == ExportFormat::shp) {
      // The staging folder is the shapefile dataset: one file set a layer.
      stem_ = settings_.destination.stem().string();
      where = staging.staging_folder();
    }
    dataset_.reset(driver->Create(where.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset_)
      throw FileError("cannot write " + settings_.destination.string() + ": " + gdal_words());
  }

  // A line as the lines layer takes it.
  struct SpooledLine {
    int code = 0;
    std::string description;  // UTF-8
    long long first = 0, last = 0;
    std::vector<GridPoint> at;
  };

  void add_line(const SpooledLine& l) {
    OGRFeature feature(lines_->GetLayerDefn());
    OGRLineString geometry;
    for (const GridPoint& g : l.at) geometry.addPoint(g.x, g.y, g.z);
    feature.SetField("kind", "line");
    feature.SetField("code", l.code);
    feature.SetField(names_.description, l.description.c_str());
    feature.SetField(names_.first_point, static_cast<GIntBig>(l.first));
    feature.SetField(names_.last_point, static_cast<GIntBig>(l.last));
    feature.SetField(names_.point_count, static_cast<int>(l.at.size()));
    feature.SetGeometry(&geometry);
    add(lines_, feature);
  }

  // With a spatial index, GDAL builds each layer's index beside the
  // writing (a thread of its own) only while that layer alone is written;
  // the lines, which come between the points, wait in a scratch file of the
  // staging folder and follow the points. A spooled line is its byte count
  // (8 bytes), the code, the first and last point numbers, the number of
  // positions and the description's byte count (8 bytes each), the
  // description, then x, y and z of each position (8 bytes each), all
  // little-endian as this host holds them.
  static void put(std::string& out, const void* value, std::size_t size) {
    out.append(static_cast<const char*>(value), size);
  }
  static std::string spooled(const SpooledLine& l) {
    std::string body;
    const std::int64_t head[] = {l.code, l.first, l.last, static_cast<std::int64_t>(l.at.size()),
                                 static_cast<std::int64_t>(l.description.size())};
    put(body, head, sizeof head);
    body += l.description;
    for (const GridPoint& g : l.at)
      for (const double v : {g.x, g.y, g.z}) put(body, &v, sizeof v);
    const std::uint64_t size = body.size();
    std::string out;
    put(out, &size, sizeof size);
    return out + body;
  }
  static SpooledLine unspooled(std::string_view body) {
    std::int64_t head[5];
    std::memcpy(head, body.data(), sizeof head);
    SpooledLine l{static_cast<int>(head[0]),
                  std::string(body.substr(sizeof head, head[4])),
                  head[1],
                  head[2],
                  {}};
    std::size_t at = sizeof head + static_cast<std::size_t>(head[4]);
    for (std::int64_t k = 0; k < head[3]; ++k, at += 3 * sizeof(double)) {
      GridPoint g;
      std::memcpy(&g.x, body.data() + at, sizeof(double));
      std::memcpy(&g.y, body.data() + at + sizeof(double), sizeof(double));
      std::memcpy(&g.z, body.data() + at + 2 * sizeof(double), sizeof(double));
      l.at.push_back(g);
    }
    return l;
  }
  void add_spooled_lines() {
    spool_->close();
    InputFile in(*layer_, spool_path_);
    std::string bytes, piece(1 << 20, '\0');
    std::size_t used = 0;
    while (const std::size_t n = in.read(piece.data(), piece.size())) {
      bytes.erase(0, used);
      bytes.append(piece, 0, n);
      used = 0;
      for (std::uint64_t size = 0; bytes.size() - used >= sizeof size;) {
        std::memcpy(&size, bytes.data() + used, sizeof size);
        if (bytes.size() - used - sizeof size < size) break;
        add_line(unspooled(std::string_view(bytes).substr(used + sizeof size, size)));
        used += sizeof size + size;
      }
    }
    in.close();
    layer_->system.remove(spool_path_);
  }

  OGRLayer* make_layer(const std::string& name, OGRwkbGeometryType type) {
    char** options = nullptr;
    // A GeoPackage's spatial index took twice the time of the rest of the
    // export; GIS programs build one on demand, and --spatial-index asks
    // for it (see add_spooled_lines).
    if (settings_.format == ExportFormat::gpkg)
      options = CSLSetNameValue(options, "SPATIAL_INDEX", settings_.spatial_index ? "YES" : "NO");
    OGRLayer* layer = dataset_->CreateLayer(name.c_str(), srs_.get(), type, options);
    CSLDestroy(options);
    if (layer == nullptr)
      throw FileError("cannot write " + settings_.destination.string() + ": " + gdal_words());
    return layer;
  }

  void field(OGRLayer* layer, const char* name, OGRFieldType type) {
    OGRFieldDefn definition(name, type);
    if (layer->CreateField(&definition) != OGRERR_NONE)
      throw FileError("cannot write " + settings_.destination.string() + ": " + gdal_words());
  }

  void create_layers() {
    const bool shp = settings_.format == ExportFormat::shp;
    const bool together =
        settings_.format == ExportFormat::geojson || settings_.format == ExportFormat::kml;
    if (together) {
      points_ = lines_ = make_layer("survey", wkbUnknown);
      field(points_, "kind", OFTString);
    } else {
      points_ = make_layer(shp ? stem_ : "points", wkbPoint25D);
      lines_ = make_layer(shp ? stem_ + "_lines" : "lines", wkbLineString25D);
    }
    field(points_, "number", OFTInteger64);
    for (const char* name : {"northing", "easting", "height"}) field(points_, name, OFTReal);
    field(points_, "code", OFTInteger);
    field(points_, names_.description, OFTString);
    field(points_, names_.abbreviation, OFTString);
    field(points_, "special", OFTInteger);
    if (!together) {
      field(lines_, "code", OFTInteger);
      field(lines_, names_.description, OFTString);
    }
    field(lines_, names_.first_point, OFTInteger64);
    field(lines_, names_.last_point, OFTInteger64);
    field(lines_, names_.point_count, OFTInteger);
    if (settings_.with_job && !together) {
      stations_ = make_layer(shp ? stem_ + "_stations" : "stations", wkbPoint25D);
      field(stations_, "name", OFTString);
      for (const char* name : {"northing", "easting", "height"}) field(stations_, name, OFTReal);
      field(stations_, names_.bearing_correction, OFTReal);
      field(stations_, names_.bearing_correction_dms, OFTString);
    }
    if (!settings_.stn.empty() && !together) {
      ros_ = make_layer(shp ? stem_ + "_ros" : "ros", wkbPoint25D);
      field(ros_, "name", OFTString);
      for (const char* name : {"northing", "easting", "height"}) field(ros_, name, OFTReal);
    }
  }

  static void set_point(OGRFeature& feature, const GridPoint& g) {
    OGRPoint geometry(g.x, g.y, g.z);
    feature.SetGeometry(&geometry);
  }

  void add(OGRLayer* layer, OGRFeature& feature) {
    if (layer->CreateFeature(&feature) != OGRERR_NONE)
      throw FileError("cannot write " + settings_.destination.string() + ": " + gdal_words());
  }

  const ExportSettings& settings_;
  FieldNames names_;
  std::unique_ptr<OGRSpatialReference> srs_;
  GDALDatasetUniquePtr dataset_;
  OGRLayer* points_ = nullptr;
  OGRLayer* lines_ = nullptr;
  OGRLayer* stations_ = nullptr;
  OGRLayer* ros_ = nullptr;
  std::string stem_;
  bool in_transaction_ = false;
  FileLayer* layer_ = nullptr;
  std::filesystem::path spool_path_;
  std::optional<OutputFile> spool_;
};

}  // namespace

std::unique_ptr<ExportWriter> gis_writer(const ExportSettings& settings, StagedOutput& staging) {
  return std::make_unique<GisWriter>(settings, staging);
}

}  // namespace survey::companion
