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
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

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

// A GeoPackage's spatial index is an SQLite R*Tree of each feature's
// bounding box ("rtree_points_geom"). Filled a feature at a time, as SQLite
// does it, every insert descends the tree and rewrites the nodes on its
// way: for a million points three quarters of the export. So the writer
// has GDAL make each layer's index while the layer is empty (the tree, the
// triggers that keep it up to date, the extension's entry), takes away
// the insert trigger while the features go in, keeps their boxes, and at
// the end packs the boxes into full nodes from the leaves up (sorted by x
// into vertical slices, each slice by y, each run of a node's capacity one
// node) and writes the tree's three tables in SQLite's own layout:
//   <tree>_node(nodeno, data): node 1 is the root; data is the node's depth
//     above the leaves (2 bytes, read from the root only), its number of
//     cells (2 bytes), then the cells, each an id (8 bytes: a feature's fid
//     in a leaf, a child node's number above) and minx, maxx, miny, maxy
//     (32-bit floats), all big-endian, padded with zeros to the node size;
//   <tree>_rowid(rowid, nodeno): the leaf of each feature;
//   <tree>_parent(nodeno, parentnode): the parent of each node but the root.
// A box's floats enclose the feature's box (minima rounded down, maxima
// up), as SQLite stores them, so a search finds what it would find with
// the exact box. The insert trigger then goes back.
struct Box {
  float minx, maxx, miny, maxy;
};
struct Cell {
  std::int64_t id;
  Box box;
};

float rounded_down(double v) {
  const float f = static_cast<float>(v);
  return f > v ? std::nextafter(f, -INFINITY) : f;
}
float rounded_up(double v) {
  const float f = static_cast<float>(v);
  return f < v ? std::nextafter(f, INFINITY) : f;
}

Box enclosing(std::span<const Cell> cells) {
  Box b = cells.front().box;
  for (const Cell& c : cells.subspan(1)) {
    b.minx = std::min(b.minx, c.box.minx);
    b.maxx = std::max(b.maxx, c.box.maxx);
    b.miny = std::min(b.miny, c.box.miny);
    b.maxy = std::max(b.maxy, c.box.maxy);
  }
  return b;
}

template <typename T>
void put_big_endian(unsigned char* at, T value) {
  for (std::size_t k = 0; k < sizeof value; ++k)
    at[k] = static_cast<unsigned char>(value >> (8 * (sizeof value - 1 - k)));
}

// The nodes of one level over `cells`, each of up to `capacity` cells:
// the cells sorted slice by slice, and the ends of the runs that make a
// node each.
std::vector<std::size_t> packed_level(std::vector<Cell>& cells, std::size_t capacity) {
  const auto centre_x = [](const Cell& c) { return double(c.box.minx) + c.box.maxx; };
  const auto centre_y = [](const Cell& c) { return double(c.box.miny) + c.box.maxy; };
  const std::size_t nodes = (cells.size() + capacity - 1) / capacity;
  const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(double(nodes))));
  const std::size_t per_slice = (nodes + slices - 1) / slices * capacity;
  std::sort(cells.begin(), cells.end(),
            [&](const Cell& a, const Cell& b) { return centre_x(a) < centre_x(b); });
  std::vector<std::size_t> ends;
  for (std::size_t slice = 0; slice < cells.size(); slice += per_slice) {
    const std::size_t slice_end = std::min(cells.size(), slice + per_slice);
    std::sort(cells.begin() + slice, cells.begin() + slice_end,
              [&](const Cell& a, const Cell& b) { return centre_y(a) < centre_y(b); });
    for (std::size_t end = slice; end < slice_end;)
      ends.push_back(end = std::min(slice_end, end + capacity));
  }
  return ends;
}

// An SQLite database opened for writing; a failure is a FileError of
// `what` ("cannot write OUT.gpkg") and SQLite's words.
class Database {
 public:
  Database(const std::filesystem::path& path, std::string what) : what_(std::move(what)) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) failed();
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void run(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) failed();
  }

  // A prepared statement that takes two parameters and gives no rows.
  class Statement {
   public:
    Statement(Database& db, const std::string& sql) : db_(db) {
      if (sqlite3_prepare_v2(db.db_, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
        db.failed();
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void run(std::int64_t a, std::int64_t b) {
      sqlite3_bind_int64(statement_, 1, a);
      sqlite3_bind_int64(statement_, 2, b);
      step();
    }
    void run(std::int64_t a, std::span<const unsigned char> data) {
      sqlite3_bind_int64(statement_, 1, a);
      sqlite3_bind_blob(statement_, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
      step();
    }

   private:
    void step() {
      if (sqlite3_step(statement_) != SQLITE_DONE) db_.failed();
      sqlite3_reset(statement_);
    }
    Database& db_;
    sqlite3_stmt* statement_ = nullptr;
  };

  [[noreturn]] void fail(const std::string& words) const { throw FileError(what_ + ": " + words); }

  // The integer that the query `sql` gives first; 0 when it gives no row.
  std::int64_t number(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) failed();
    const int rc = sqlite3_step(statement);
    const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) failed();
    return value;
  }

 private:
  [[noreturn]] void failed() const { fail(db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory"); }
  sqlite3* db_ = nullptr;
  std::string what_;
};

// The R*Tree `tree` (empty, as made) filled with `cells` (see above).
void pack_rtree(Database& db, const std::string& tree, std::vector<Cell> cells) {
  if (cells.empty()) return;
  // Every node has the root's size, which SQLite chose from the page size.
  const auto node_size = static_cast<std::size_t>(
      db.number("SELECT length(data) FROM \"" + tree + "_node\" WHERE nodeno = 1"));
  const std::size_t cell_size = 8 + 4 * sizeof(float);
  if (node_size < 4 + 2 * cell_size) db.fail(tree + " has no root node");
  const std::size_t capacity = (node_size - 4) / cell_size;
  Database::Statement node(db, "INSERT OR REPLACE INTO \"" + tree + "_node\" VALUES (?, ?)");
  Database::Statement parent(db, "INSERT INTO \"" + tree + "_parent\" VALUES (?, ?)");
  std::vector<std::pair<std::int64_t, std::int64_t>> leaf_of;  // fid, leaf
  leaf_of.reserve(cells.size());
  std::vector<unsigned char> data(node_size);
  std::int64_t next_node = 2;
  for (std::uint16_t depth = 0;; ++depth) {
    const bool root = cells.size() <= capacity;
    const std::vector<std::size_t> ends =
        root ? std::vector<std::size_t>{cells.size()} : packed_level(cells, capacity);
    std::vector<Cell> above;
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
      const std::int64_t number = root ? 1 : next_node++;
      std::fill(data.begin(), data.end(), 0);
      put_big_endian(data.data(), static_cast<std::uint16_t>(root ? depth : 0));
      put_big_endian(data.data() + 2, static_cast<std::uint16_t>(end - begin));
      unsigned char* at = data.data() + 4;
      for (std::size_t k = begin; k < end; ++k, at += cell_size) {
        const Cell& c = cells[k];
        put_big_endian(at, static_cast<std::uint64_t>(c.id));
        const float corners[] = {c.box.minx, c.box.maxx, c.box.miny, c.box.maxy};
        for (std::size_t i = 0; i < 4; ++i)
          put_big_endian(at + 8 + 4 * i, std::bit_cast<std::uint32_t>(corners[i]));
        if (depth == 0)
          leaf_of.emplace_back(c.id, number);
        else
          parent.run(c.id, number);
      }
      node.run(number, data);
      above.push_back({number, enclosing(std::span(cells).subspan(begin, end - begin))});
      begin = end;
    }
    if (root) break;
    cells = std::move(above);
  }
  // In the order of the fids, each row goes at the end of its table.
  std::sort(leaf_of.begin(), leaf_of.end());
  Database::Statement rowid(db, "INSERT INTO \"" + tree + "_rowid\" VALUES (?, ?)");
  for (const auto& [fid, leaf] : leaf_of) rowid.run(fid, leaf);
}

class GisWriter : public ExportWriter {
 public:
  GisWriter(const ExportSettings& settings, StagedOutput& staging)
      : settings_(settings),
        names_(settings.format == ExportFormat::shp ? kShapefileNames : kLongNames),
        together_(settings.format == ExportFormat::geojson || settings.format == ExportFormat::kml),
        indexed_(settings.format == ExportFormat::gpkg && settings.spatial_index) {
    GDALAllRegister();
    CPLSetConfigOption("PROJ_NETWORK", "OFF");
    CPLPushErrorHandler(CPLQuietErrorHandler);
    set_up_grids();
    open_dataset(staging);
    create_layers();
    if (indexed_)
      for (Layer* layer : {&stations_, &ros_, &points_, &lines_})
        if (layer->layer != nullptr) make_empty_index(*layer);
    if (settings_.format == ExportFormat::gpkg)
      in_transaction_ = dataset_->StartTransaction() == OGRERR_NONE;
  }
  ~GisWriter() override {
    for (Layer* layer : {&points_, &lines_, &stations_, &ros_}) layer->feature.reset();
    dataset_.reset();
    CPLPopErrorHandler();
  }

  void station(const JobStation& s, const GridPoint& at) override {
    if (stations_.layer == nullptr) return;
    fresh(stations_);
    set_place(stations_, s.name, s.northing, s.easting, s.height);
    set(stations_, names_.bearing_correction, decimal_degrees(s.bearing_correction));
    set(stations_, names_.bearing_correction_dms, shortest_text(s.bearing_correction).c_str());
    add_point(stations_, at);
  }

  void ro(const StationCoordinates& r, const GridPoint& at) override {
    if (ros_.layer == nullptr) return;
    fresh(ros_);
    set_place(ros_, r.name, r.northing, r.easting, r.height);
    add_point(ros_, at);
  }

  void point(const NehPoint& p, const GridPoint& at) override {
    fresh(points_);
    if (together_) set(points_, "kind", "point");
    set(points_, "number", static_cast<GIntBig>(p.number));
    set(points_, "northing", p.northing);
    set(points_, "easting", p.easting);
    set(points_, "height", p.height);
    set(points_, "code", static_cast<int>(p.code));
    set(points_, names_.description, utf8_text(p.description).c_str());
    set(points_, names_.abbreviation, utf8_text(p.abbreviation).c_str());
    set(points_, "special", p.special ? 1 : 0);
    add_point(points_, at);
  }

  void line(const Polyline& l, std::span<const GridPoint> at) override {
    if (l.points.size() < 2) return;  // a polyline needs two vertices
    fresh(lines_);
    if (together_) set(lines_, "kind", "line");
    set(lines_, "code", static_cast<int>(l.code));
    set(lines_, names_.description, utf8_text(l.description).c_str());
    set(lines_, names_.first_point, static_cast<GIntBig>(l.points.front().number));
    set(lines_, names_.last_point, static_cast<GIntBig>(l.points.back().number));
    set(lines_, names_.point_count, static_cast<int>(at.size()));
    OGRLineString geometry;
    geometry.setNumPoints(static_cast<int>(at.size()), FALSE);
    for (std::size_t k = 0; k < at.size(); ++k)
      geometry.setPoint(static_cast<int>(k), at[k].x, at[k].y, at[k].z);
    lines_.feature->SetGeometry(&geometry);
    add(lines_);
  }

  void finish() override {
    if (in_transaction_ && dataset_->CommitTransaction() != OGRERR_NONE) fail(gdal_words());
    in_transaction_ = false;
    for (Layer* layer : {&points_, &lines_, &stations_, &ros_}) layer->feature.reset();
    CPLErrorReset();
    GDALDataset* raw = dataset_.release();
    GDALClose(raw);
    if (CPLGetLastErrorType() >= CE_Failure) fail(gdal_words());
    if (indexed_) fill_indexes();
  }

 private:
  // One layer of the output: its feature, reused from one record to the
  // next, and with a spatial index the boxes of its features and the SQL
  // of the index's insert trigger.
  struct Layer {
    OGRLayer* layer = nullptr;
    std::unique_ptr<OGRFeature> feature;
    // The index of the field `name`, looked up once: the names are the
    // writer's own constants, told apart by their addresses.
    int field(const char* name) {
      for (const auto& [known, index] : fields)
        if (known == name) return index;
      return fields.emplace_back(name, feature->GetFieldIndex(name)).second;
    }
    std::vector<std::pair<const char*, int>> fields;
    std::string tree;
    std::string insert_trigger;
    std::vector<Cell> boxes;
  };

  [[noreturn]] void fail(const std::string& words) const {
    throw FileError("cannot write " + settings_.destination.string() + ": " + words);
  }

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
    staged_ = where;
    dataset_.reset(driver->Create(where.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset_) fail(gdal_words());
  }

  OGRLayer* make_layer(const std::string& name, OGRwkbGeometryType type) {
    char** options = nullptr;
    // GIS programs build a GeoPackage's spatial index on demand;
    // --spatial-index asks for one, which the writer makes itself (see
    // pack_rtree).
    if (settings_.format == ExportFormat::gpkg)
      options = CSLSetNameValue(options, "SPATIAL_INDEX", "NO");
    OGRLayer* layer = dataset_->CreateLayer(name.c_str(), srs_.get(), type, options);
    CSLDestroy(options);
    if (layer == nullptr) fail(gdal_words());
    return layer;
  }

  void field(OGRLayer* layer, const char* name, OGRFieldType type) {
    OGRFieldDefn definition(name, type);
    if (layer->CreateField(&definition) != OGRERR_NONE) fail(gdal_words());
  }

  // In the order the records come: GDAL makes a GeoPackage's tables with
  // their first features, or all at once in this order when the indexes
  // are made, and a GIS program lists the layers in that order.
  void create_layers() {
    const bool shp = settings_.format == ExportFormat::shp;
    if (settings_.with_job && !together_) {
      stations_.layer = make_layer(shp ? stem_ + "_stations" : "stations", wkbPoint25D);
      field(stations_.layer, "name", OFTString);
      for (const char* name : {"northing", "easting", "height"})
        field(stations_.layer, name, OFTReal);
      field(stations_.layer, names_.bearing_correction, OFTReal);
      field(stations_.layer, names_.bearing_correction_dms, OFTString);
    }
    if (!settings_.stn.empty() && !together_) {
      ros_.layer = make_layer(shp ? stem_ + "_ros" : "ros", wkbPoint25D);
      field(ros_.layer, "name", OFTString);
      for (const char* name : {"northing", "easting", "height"}) field(ros_.layer, name, OFTReal);
    }
    if (together_) {
      points_.layer = lines_.layer = make_layer("survey", wkbUnknown);
      field(points_.layer, "kind", OFTString);
    } else {
      points_.layer = make_layer(shp ? stem_ : "points", wkbPoint25D);
      lines_.layer = make_layer(shp ? stem_ + "_lines" : "lines", wkbLineString25D);
    }
    field(points_.layer, "number", OFTInteger64);
    for (const char* name : {"northing", "easting", "height"}) field(points_.layer, name, OFTReal);
    field(points_.layer, "code", OFTInteger);
    field(points_.layer, names_.description, OFTString);
    field(points_.layer, names_.abbreviation, OFTString);
    field(points_.layer, "special", OFTInteger);
    if (!together_) {
      field(lines_.layer, "code", OFTInteger);
      field(lines_.layer, names_.description, OFTString);
    }
    field(lines_.layer, names_.first_point, OFTInteger64);
    field(lines_.layer, names_.last_point, OFTInteger64);
    field(lines_.layer, names_.point_count, OFTInteger);
  }

  // Before the features: the index of an empty layer, and its insert
  // trigger set aside (see pack_rtree).
  void make_empty_index(Layer& layer) {
    const std::string table = layer.layer->GetName();
    const std::string column = layer.layer->GetGeometryColumn();
    layer.tree = "rtree_" + table + "_" + column;
    const std::string trigger = layer.tree + "_insert";
    execute("SELECT CreateSpatialIndex('" + table + "', '" + column + "')");
    OGRLayer* found = dataset_->ExecuteSQL(
        ("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = '" + trigger + "'")
            .c_str(),
        nullptr, nullptr);
    std::unique_ptr<OGRFeature> row(found != nullptr ? found->GetNextFeature() : nullptr);
    if (row) layer.insert_trigger = row->GetFieldAsString(0);
    if (found != nullptr) dataset_->ReleaseResultSet(found);
    if (layer.insert_trigger.empty()) fail("the GIS library made no spatial index for " + table);
    execute("DROP TRIGGER \"" + trigger + "\"");
  }

  void execute(const std::string& sql) {
    CPLErrorReset();
    OGRLayer* result = dataset_->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    if (result != nullptr) dataset_->ReleaseResultSet(result);
    if (CPLGetLastErrorType() >= CE_Failure) fail(gdal_words());
  }

  // After the features, with GDAL's connection closed: each layer's tree
  // packed and its insert trigger back, in one transaction.
  void fill_indexes() {
    Database db(staged_, "cannot write " + settings_.destination.string());
    // No flush of its own: the staging puts the file on the disk when it
    // is committed.
    db.run("PRAGMA synchronous = OFF");
    db.run("BEGIN");
    for (Layer* layer : {&points_, &lines_, &stations_, &ros_}) {
      if (layer->layer == nullptr) continue;
      pack_rtree(db, layer->tree, std::move(layer->boxes));
      db.run(layer->insert_trigger);
    }
    db.run("COMMIT");
  }

  // The layer's feature, ready for its next record (every field of the
  // layer is set for each record).
  void fresh(Layer& layer) {
    if (!layer.feature) layer.feature = std::make_unique<OGRFeature>(layer.layer->GetLayerDefn());
    layer.feature->SetFID(OGRNullFID);
  }

  template <typename Value>
  static void set(Layer& layer, const char* name, Value value) {
    layer.feature->SetField(layer.field(name), value);
  }

  // The fields a station and a reference object have alike.
  static void set_place(Layer& layer, const std::string& name, double northing, double easting,
                        double height) {
    set(layer, "name", utf8_text(name).c_str());
    set(layer, "northing", northing);
    set(layer, "easting", easting);
    set(layer, "height", height);
  }

  void add_point(Layer& layer, const GridPoint& g) {
    OGRPoint geometry(g.x, g.y, g.z);
    layer.feature->SetGeometry(&geometry);
    add(layer);
  }

  void add(Layer& layer) {
    OGRFeature& feature = *layer.feature;
    if (layer.layer->CreateFeature(&feature) != OGRERR_NONE) fail(gdal_words());
    if (!indexed_) return;
    OGREnvelope e;
    feature.GetGeometryRef()->getEnvelope(&e);
    layer.boxes.push_back(
        {feature.GetFID(),
         {rounded_down(e.MinX), rounded_up(e.MaxX), rounded_down(e.MinY), rounded_up(e.MaxY)}});
  }

  const ExportSettings& settings_;
  FieldNames names_;
  bool together_;  // GeoJSON and KML: points and lines in one layer
  bool indexed_;   // a GeoPackage with spatial indexes
  std::unique_ptr<OGRSpatialReference> srs_;
  GDALDatasetUniquePtr dataset_;
  std::filesystem::path staged_;
  Layer points_, lines_, stations_, ros_;
  std::string stem_;
  bool in_transaction_ = false;
};

}  // namespace

std::unique_ptr<ExportWriter> gis_writer(const ExportSettings& settings, StagedOutput& staging) {
  return std::make_unique<GisWriter>(settings, staging);
}

}  // namespace survey::companion
