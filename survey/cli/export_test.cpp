#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "common/job_files.h"
#include "survey/cli/arguments.h"
#include "survey/testdata/sample_listing.h"
#include "tests/support/job_fixtures.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tool.h"

namespace survey::cli {
namespace {

namespace fs = std::filesystem;
using sample_job::sample_dir;

struct Outcome {
  int status;
  std::string err;
};

// What the independent readers (survey/testdata/read_export.py) find in a
// file: rows of words.
using Rows = std::vector<std::vector<std::string>>;

// The words of each line a shell command prints.
Rows shell_words(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command << "\n" << text;
  Rows rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    std::istringstream words(row);
    rows.emplace_back();
    for (std::string w; words >> w;) rows.back().push_back(w);
  }
  return rows;
}

Rows read_back(const std::string& kind, const fs::path& file, const fs::path& more = {}) {
  const fs::path script = testing::source_dir() / "survey" / "testdata" / "read_export.py";
  // The readers run with no home folder: no user's settings change what
  // they find, and a home the test's user may not read stops nothing.
  const std::string command = "HOME=/nonexistent /usr/bin/python3 '" + script.string() + "' " +
                              kind + " '" + file.string() + "'" +
                              (more.empty() ? std::string() : " '" + more.string() + "'") + " 2>&1";
  return shell_words(command);
}

Rows rows_of(const Rows& rows, const std::string& kind) {
  Rows picked;
  for (const auto& r : rows)
    if (!r.empty() && r[0] == kind) picked.push_back(r);
  return picked;
}

class Export : public ::testing::Test {
 protected:
  Export() {
    for (const char* name : {"SITE.NEH", "SITE.FRD"})
      fs::copy_file(sample_dir() / "expected" / name, at(name));
    for (const char* name : {"PCOD.TXT", "ACBK.TXT"}) fs::copy_file(sample_dir() / name, at(name));
  }
  fs::path at(const std::string& name) const { return dir_.path() / name; }
  std::string path(const std::string& name) const { return at(name).string(); }
  Outcome run(Words args) const {
    args.insert(args.begin(), "export");
    std::ostringstream out, err;
    const int status = run_survey(args, out, err);
    return {status, err.str()};
  }
  std::size_t files_in_folder() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()));
  }

  // The points (number, northing, easting, height to the millimetre) and
  // lines (point numbers) the readers found are the listing's.
  static void expect_listing(const Rows& rows) {
    const sample_job::SampleListing listing = sample_job::sample_listing();
    const Rows points = rows_of(rows, "point");
    ASSERT_EQ(points.size(), listing.points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const sample_job::ListedPoint& want = listing.points[i];
      ASSERT_GE(points[i].size(), 5u);
      EXPECT_EQ(points[i][1], std::to_string(want.number));
      EXPECT_NEAR(std::stod(points[i][2]), want.northing, 0.0005) << "point " << want.number;
      EXPECT_NEAR(std::stod(points[i][3]), want.easting, 0.0005) << "point " << want.number;
      EXPECT_NEAR(std::stod(points[i][4]), want.height, 0.0005) << "point " << want.number;
    }
    const Rows lines = rows_of(rows, "line");
    ASSERT_EQ(lines.size(), listing.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::vector<std::string> want = {"line"};
      for (const auto& p : listing.lines[i].points) want.push_back(std::to_string(p.number));
      // The vertices, up to the words a reader adds after them ("3d").
      std::vector<std::string> found;
      for (const std::string& word : lines[i])
        if (found.empty() || word.find_first_not_of("0123456789?") == std::string::npos)
          found.push_back(word);
        else
          break;
      EXPECT_EQ(found, want) << listing.lines[i].description;
    }
  }

  survey::testing::TempDir dir_;
};

TEST_F(Export, DxfIsAuditedCleanAndHoldsTheListing) {
  const Outcome o = run({path("SITE.NEH"), path("SITE.dxf"), "--labels", "number,height"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "survey export: 45 points and 7 lines written to " + path("SITE.dxf") + "\n");
  const Rows rows = read_back("dxf", at("SITE.dxf"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"audit", "0"}));
  expect_listing(rows);
  // Layers by description, lines as 3D polylines on their description's
  // layer, the listing's special points once more on their own layer.
  const sample_job::SampleListing listing = sample_job::sample_listing();
  const Rows points = rows_of(rows, "point");
  EXPECT_EQ(points[0].back(), "STATION");
  EXPECT_EQ(points[22].back(), "EDGE_ROAD");
  for (const auto& line : rows_of(rows, "line")) EXPECT_EQ(line[line.size() - 3], "3d");
  EXPECT_EQ(rows_of(rows, "line")[0].back(), "KERB");
  std::vector<std::string> specials, listed_specials;
  for (const auto& r : rows_of(rows, "special")) specials.push_back(r[1]);
  for (const auto& p : listing.points)
    if (p.special) listed_specials.push_back(std::to_string(p.number));
  EXPECT_EQ(specials, listed_specials);
  // A special point is one POINT, ringed on its own layer.
  EXPECT_EQ(rows_of(rows, "count"), (Rows{{"count", "POINT", "45"}}));
  EXPECT_EQ(files_in_folder(), 5u);  // nothing left beside it
}

TEST_F(Export, GeoPackageHoldsPointsLinesAndStations) {
  const Outcome o = run({path("SITE.NEH"), path("SITE.gpkg"), "--job", path("SITE")});
  ASSERT_EQ(o.status, 0) << o.err;
  const Rows rows = read_back("ogr", at("SITE.gpkg"));
  expect_listing(rows);
  const Rows counts = rows_of(rows, "count");
  EXPECT_EQ(counts,
            (Rows{{"count", "stations", "3"}, {"count", "points", "45"}, {"count", "lines", "7"}}));
  // Asked for, each layer has its spatial index, whole, and GDAL uses it.
  ASSERT_EQ(run({path("SITE.NEH"), path("INDEXED.gpkg"), "--job", path("SITE"), "--spatial-index"})
                .status,
            0);
  EXPECT_EQ(shell_words("ogrinfo -ro -q '" + path("INDEXED.gpkg") +
                        "' -sql \"SELECT (SELECT COUNT(*) FROM rtree_points_geom) AS points, "
                        "(SELECT COUNT(*) FROM rtree_lines_geom) AS lines, (SELECT COUNT(*) FROM "
                        "rtree_stations_geom) AS stations, HasSpatialIndex('points', 'geom') AS "
                        "used\" | grep '(Integer'"),
            (Rows{{"points", "(Integer)", "=", "45"},
                  {"lines", "(Integer)", "=", "7"},
                  {"stations", "(Integer)", "=", "3"},
                  {"used", "(Integer)", "=", "1"}}));
}

// The spatial index of a layer too large for one node is a tree of three
// levels: SQLite finds it sound, every point is found by a search at its
// own position, and a search of a box finds the points in it, no more,
// however it falls on the nodes; a feature added later goes in it too.
TEST_F(Export, SpatialIndexOfManyPointsFindsThemAll) {
  std::vector<NehRecord> records;
  for (int k = 0; k < 6000; ++k) {
    const double northing = 5000 + (k % 97) * 3.7 + (k % 7) * 0.013;
    const double easting = 3000 + (k / 97) * 4.1 + (k % 11) * 0.017;
    const bool marked = k % 40 == 0 || k % 40 == 9;  // a line of ten points in every forty
    records.push_back({marked ? -northing : northing, easting, 100 + k % 50 + 10000.0 * 21});
  }
  survey::testing::write_bytes(at("MANY.NEH"), survey::testing::neh_bytes(records));
  ASSERT_EQ(run({path("MANY.NEH"), path("MANY.gpkg"), "--spatial-index"}).status, 0);
  auto sql = [&](const std::string& query) {
    return shell_words("ogrinfo -q '" + path("MANY.gpkg") + "' -sql \"" + query +
                       "\" | grep '(Integer\\|(String'");
  };
  EXPECT_EQ(sql("SELECT rtreecheck('rtree_points_geom') AS points, rtreecheck('rtree_lines_geom') "
                "AS lines, (SELECT COUNT(*) FROM rtree_lines_geom) AS line_count"),
            (Rows{{"points", "(String)", "=", "ok"},
                  {"lines", "(String)", "=", "ok"},
                  {"line_count", "(Integer)", "=", "150"}}));
  EXPECT_EQ(sql("SELECT COUNT(*) AS found FROM points p WHERE p.fid IN (SELECT id FROM "
                "rtree_points_geom WHERE minx <= p.easting AND maxx >= p.easting AND miny <= "
                "p.northing AND maxy >= p.northing)"),
            (Rows{{"found", "(Integer)", "=", "6000"}}));
  const struct {
    double west, south, east, north;
  } boxes[] = {{3000, 5000, 3010, 5010}, {3100.5, 5100.5, 3170.25, 5290},
               {3120, 4000, 3121, 9000}, {2000, 5200, 5000, 5201},
               {0, 0, 1e6, 1e6},         {3400, 5400, 3500, 5500}};
  for (const auto& b : boxes) {
    const std::string x1 = std::to_string(b.west), y1 = std::to_string(b.south),
                      x2 = std::to_string(b.east), y2 = std::to_string(b.north);
    const Rows counts =
        sql("SELECT (SELECT COUNT(*) FROM rtree_points_geom WHERE minx <= " + x2 +
            " AND maxx >= " + x1 + " AND miny <= " + y2 + " AND maxy >= " + y1 +
            ") AS indexed, (SELECT COUNT(*) FROM points WHERE easting BETWEEN " + x1 + " AND " +
            x2 + " AND northing BETWEEN " + y1 + " AND " + y2 + ") AS counted");
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].back(), counts[1].back()) << x1 << " " << y1 << " " << x2 << " " << y2;
  }
  ASSERT_EQ(shell_words("ogr2ogr -append '" + path("MANY.gpkg") + "' '" + path("MANY.gpkg") +
                        "' -sql 'SELECT * FROM points WHERE fid <= 100' -nln points"),
            Rows{});
  EXPECT_EQ(sql("SELECT rtreecheck('rtree_points_geom') AS tree, (SELECT COUNT(*) FROM "
                "rtree_points_geom) AS indexed"),
            (Rows{{"tree", "(String)", "=", "ok"}, {"indexed", "(Integer)", "=", "6100"}}));
}

TEST_F(Export, CsvRowsInTheOrderAsked) {
  ASSERT_EQ(run({path("SITE.NEH"), path("SITE.csv")}).status, 0);
  const std::string csv = survey::testing::read_bytes(at("SITE.csv"));
  const sample_job::SampleListing listing = sample_job::sample_listing();
  std::istringstream in(csv);
  std::string row;
  std::getline(in, row);
  EXPECT_EQ(row, "P,N,E,Z,D");
  for (const sample_job::ListedPoint& want : listing.points) {
    ASSERT_TRUE(std::getline(in, row));
    std::istringstream fields(row);
    std::string p, n, e, z, d;
    std::getline(fields, p, ',');
    std::getline(fields, n, ',');
    std::getline(fields, e, ',');
    std::getline(fields, z, ',');
    std::getline(fields, d);
    EXPECT_EQ(p, std::to_string(want.number));
    EXPECT_NEAR(std::stod(n), want.northing, 0.0005);
    EXPECT_NEAR(std::stod(e), want.easting, 0.0005);
    EXPECT_NEAR(std::stod(z), want.height, 0.0005);
    EXPECT_EQ(d, want.description);
  }
  EXPECT_FALSE(std::getline(in, row));

  ASSERT_EQ(
      run({path("SITE.NEH"), path("PENZD.txt"), "-f", "csv", "--order", "penz", "--points", "3-4"})
          .status,
      0);
  EXPECT_EQ(survey::testing::read_bytes(at("PENZD.txt")).substr(0, 10), "P,E,N,Z\n3,");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 46);
}

TEST_F(Export, ShapefilesLandXmlGeoJsonAndKml) {
  ASSERT_EQ(run({path("SITE.NEH"), path("SITE.shp"), "--crs", "EPSG:27700", "--job", path("SITE")})
                .status,
            0);
  const Rows points = read_back("ogr", at("SITE.shp"));
  EXPECT_EQ(rows_of(points, "crs"), (Rows{{"crs", "EPSG:27700"}}));
  EXPECT_EQ(rows_of(points, "count"), (Rows{{"count", "SITE", "45"}}));
  expect_listing(read_back("ogr", at("SITE.shp"), at("SITE_lines.shp")));
  EXPECT_EQ(rows_of(read_back("ogr", at("SITE_stations.shp")), "count"),
            (Rows{{"count", "SITE_stations", "3"}}));
  EXPECT_TRUE(fs::exists(at("SITE.prj")));

  // A system named in full is the same system for the GIS writer as for PROJ.
  ASSERT_EQ(
      run({path("SITE.NEH"), path("NAMED.gpkg"), "--crs", "OSGB36 / British National Grid"}).status,
      0);
  EXPECT_EQ(rows_of(read_back("ogr", at("NAMED.gpkg")), "crs"),
            (Rows{{"crs", "EPSG:27700"}, {"crs", "EPSG:27700"}}));  // points and lines

  ASSERT_EQ(run({path("SITE.NEH"), path("SITE.xml"), "--crs", "EPSG:27700"}).status, 0);
  const Rows xml = read_back("landxml", at("SITE.xml"));
  EXPECT_EQ(rows_of(xml, "crs"), (Rows{{"crs", "EPSG:27700"}}));
  expect_listing(xml);

  for (const std::string name : {"SITE.geojson", "SITE.kml"}) {
    const Outcome o = run({path("SITE.NEH"), path(name), "--crs", "EPSG:27700"});
    ASSERT_EQ(o.status, 0) << o.err;
    const Rows rows = read_back("ogr", at(name));
    EXPECT_EQ(rows_of(rows, "crs"), (Rows{{"crs", "EPSG:4326"}})) << name;
    const Rows counts = rows_of(rows, "count");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0][2], "52") << name;  // 45 points and 7 lines
    // Point 1 where PROJ's own command puts it (latitude, longitude).
    const Rows points = rows_of(rows, "point");
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points[0][1], "1");
    const Rows projected = shell_words(
        "echo 2150.2499706103736 5040.499920021845 | PROJ_NETWORK=OFF cs2cs -f %.10f EPSG:27700 "
        "EPSG:4326");
    ASSERT_EQ(projected.size(), 1u);
    EXPECT_NEAR(std::stod(points[0][2]), std::stod(projected[0][0]), 1e-8) << name;
    EXPECT_NEAR(std::stod(points[0][3]), std::stod(projected[0][1]), 1.5e-8) << name;
  }
}

// The national grid's worked example (survey/grid/transform_test.cpp) through the
// whole export: the NEH point in EPSG:27700, written on OSGB 1936 latitude
// and longitude, and the GeoJSON's point in WGS 84 where PROJ puts it.
TEST_F(Export, NationalGridPointIntoItsDatumsLatitudeAndLongitude) {
  survey::testing::write_bytes(
      at("OS.NEH"), survey::testing::neh_bytes({{313177.270, 651409.903, 10 + 30 * 10000.0}}));
  ASSERT_EQ(
      run({path("OS.NEH"), path("OS.xml"), "--crs", "EPSG:27700", "--to-crs", "EPSG:4277"}).status,
      0);
  const Rows xml = read_back("landxml", at("OS.xml"));
  EXPECT_EQ(rows_of(xml, "crs"), (Rows{{"crs", "EPSG:4277"}}));
  const Rows points = rows_of(xml, "point");
  ASSERT_EQ(points.size(), 1u);
  EXPECT_NEAR(std::stod(points[0][2]), 52 + 39 / 60.0 + 27.2531 / 3600, 9e-9);
  EXPECT_NEAR(std::stod(points[0][3]), 1 + 43 / 60.0 + 4.5177 / 3600, 1.5e-8);
  EXPECT_EQ(points[0][4], "10");
  // The CSV's columns are in the grid asked for too, not the NEH file's.
  ASSERT_EQ(
      run({path("OS.NEH"), path("OS.csv"), "--crs", "EPSG:27700", "--to-crs", "EPSG:4277"}).status,
      0);
  std::istringstream csv(survey::testing::read_bytes(at("OS.csv")));
  std::string header, p, n, e;
  std::getline(csv, header);
  std::getline(csv, p, ',');
  std::getline(csv, n, ',');
  std::getline(csv, e, ',');
  EXPECT_NEAR(std::stod(n), 52 + 39 / 60.0 + 27.2531 / 3600, 9e-9);
  EXPECT_NEAR(std::stod(e), 1 + 43 / 60.0 + 4.5177 / 3600, 1.5e-8);
}

// The code tables hold CP437 text (as typed on the DOS side): UTF-8 in the
// GIS layers, the CSV and the LandXML, the drawing's code page in the DXF.
TEST_F(Export, CodeTextsKeepTheirLetters) {
  std::string table = survey::testing::read_bytes(at("PCOD.TXT"));
  // CP437 0x8E is A with diaeresis.
  for (auto at = table.find("KERB"); at != std::string::npos; at = table.find("KERB"))
    table.replace(at, 4, "K\x8eRB");
  survey::testing::write_bytes(at("PCOD.TXT"), table);
  for (const char* name : {"K.xml", "K.gpkg", "K.dxf", "K.csv"})
    ASSERT_EQ(run({path("SITE.NEH"), path(name), "--labels", "description"}).status, 0) << name;
  const Rows xml = rows_of(read_back("landxml", at("K.xml")), "point");
  EXPECT_EQ(xml[1].back(), "K\xc3\x84RB");
  EXPECT_NE(survey::testing::read_bytes(at("K.csv"))
                .find("\n2,4982.5775740883255,1979.9846958270498,"
                      "49.96773282403592,K\xc3\x84RB\n"),
            std::string::npos);
  const Rows gpkg = shell_words("ogrinfo -ro -al -q '" + path("K.gpkg") + "' | grep -m1 RB");
  EXPECT_EQ(gpkg, (Rows{{"description", "(String)", "=", "K\xc3\x84RB"}}));
  const Rows dxf = shell_words(
      "HOME=/nonexistent /usr/bin/python3 -c \"import ezdxf; d = ezdxf.readfile('" + path("K.dxf") +
      "'); print(d.encoding, [t.dxf.text for t in d.modelspace().query('TEXT')][1].encode())\"");
  EXPECT_EQ(dxf, (Rows{{"cp1252", "b'K\\xc3\\x84RB'"}}));
  // A letter the drawing's code page lacks (CP437 0xE0, Greek alpha) as
  // the drawing's Unicode escape, not lost.
  for (auto at = table.find("K\x8eRB"); at != std::string::npos; at = table.find("K\x8eRB"))
    table.replace(at, 4, "K\xe0RB");
  survey::testing::write_bytes(at("PCOD.TXT"), table);
  ASSERT_EQ(run({path("SITE.NEH"), path("A.dxf"), "--labels", "description"}).status, 0);
  EXPECT_NE(survey::testing::read_bytes(at("A.dxf")).find("\n  1\nK\\U+03B1RB\n"),
            std::string::npos);
}

// A station name with a CP437 letter (as the data loggers write it) in
// every layer or group of stations, as UTF-8.
TEST_F(Export, StationNamesKeepTheirLetters) {
  std::string frd = survey::testing::read_bytes(at("SITE.FRD"));
  // CP437 0x8E is A with diaeresis.
  const auto where = frd.find("CP1");
  ASSERT_NE(where, std::string::npos);
  frd.replace(where, 3, "\x8eP1");
  survey::testing::write_bytes(at("SITE.FRD"), frd);
  const struct {
    const char* output;
    std::function<Rows()> names;
  } cases[] = {
      {"S.gpkg",
       [&] {
         return shell_words("ogrinfo -ro -q '" + path("S.gpkg") +
                            "' stations | grep -m1 '^  name'");
       }},
      {"S.shp",
       [&] {
         return shell_words("ogrinfo -ro -q '" + path("S_stations.shp") +
                            "' S_stations | grep -m1 '^  name'");
       }},
      {"S.xml",
       [&] {
         const Rows station = rows_of(read_back("landxml", at("S.xml")), "station");
         return Rows{{"name", "(String)", "=", station.empty() ? "" : station[0][1]}};
       }},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run({path("SITE.NEH"), path(c.output), "--job", path("SITE")}).status, 0) << c.output;
    EXPECT_EQ(c.names(), (Rows{{"name", "(String)", "=", "\xc3\x84P1"}})) << c.output;
  }
}

// A line the first station leaves open: with the job it ends at that
// station's last point; without, the marks pair plainly.
// Without the job the export says so when a line's marks are on points of
// two codes, the sign of a line left open.
TEST_F(Export, OpenLineWithAndWithoutTheJob) {
  auto neh = [](double n, double e, double h, bool marked, int code) {
    return NehRecord{marked ? -n : n, e, h + 10000.0 * code};
  };
  survey::testing::write_bytes(
      at("OPEN.NEH"),
      survey::testing::neh_bytes({neh(100, 200, 10, true, 21), neh(101, 201, 11, false, 21),
                                  neh(102, 202, 12, false, 21), neh(103, 203, 13, true, 22),
                                  neh(104, 204, 14, false, 22), neh(105, 205, 15, true, 22)}));
  FrdRecord station{"ST1", "100", "200", "10", "0", "1", "3", "11"};
  survey::testing::write_bytes(at("OPEN.FRD"), encode(station) + encode(station));
  ASSERT_EQ(run({path("OPEN.NEH"), path("PLAIN.xml")}).status, 0);
  EXPECT_EQ(rows_of(read_back("landxml", at("PLAIN.xml")), "line"),
            (Rows{{"line", "1", "2", "3", "4"}}));
  const Outcome o = run({path("OPEN.NEH"), path("JOB.xml"), "--job", path("OPEN.FRD")});
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(rows_of(read_back("landxml", at("JOB.xml")), "line"),
            (Rows{{"line", "1", "2", "3"}, {"line", "4", "5", "6"}}));
  EXPECT_EQ(o.err.find("warning"), std::string::npos) << o.err;
  const Outcome plain = run({path("OPEN.NEH"), path("PLAIN.dxf")});
  EXPECT_NE(plain.err.find("1 line of a single point is not drawn"), std::string::npos)
      << plain.err;
  EXPECT_NE(plain.err.find("survey export: warning: line KERB 1-4 ends on a point of another "
                           "code: a line left open at a station's end may have joined the lines "
                           "after it wrongly\nsurvey export: warning: --job JOB gives the "
                           "stations, where such a line ends\n"),
            std::string::npos)
      << plain.err;
}

// A job or a range of records that runs past the end of the NEH file (a
// wrong --first, another job's NEH file) is written, and said on standard
// error in one line naming the file and its record count.
TEST_F(Export, PastTheEndOfTheNehFileIsSaid) {
  const std::string holds = path("SITE.NEH") + " holds only 45 records\n";
  const struct {
    Words args;
    std::string warning;
  } cases[] = {
      {{"--job", path("SITE"), "--first", "40"},
       "warning: station CP1 of " + path("SITE.FRD") + " ends at NEH record 55, but " +
           path("SITE.NEH") +
           " holds only 45 records: check --first (the job's first point is record 40)\n"},
      {{"--points", "50-60"},
       "warning: --points 50-60 runs past the end of the NEH file: " + holds},
      {{"--points", "46-"}, "warning: --points 46- runs past the end of the NEH file: " + holds},
      // Within the file, no word of it.
      {{"--job", path("SITE")}, ""},
      {{"--points", "40-45"}, ""},
  };
  for (const auto& c : cases) {
    Words args = {path("SITE.NEH"), path("P.csv")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    if (c.warning.empty())
      EXPECT_EQ(o.err.find("warning"), std::string::npos) << o.err;
    else
      EXPECT_NE(o.err.find("survey export: " + c.warning), std::string::npos) << o.err;
  }
}

// The job's stations in every format that holds points of its own: the
// GeoPackage's layer with the bearing correction in decimal degrees and as
// the packed DMS the FRD file holds, the drawing's STATIONS layer, the
// LandXML's group of stations.
TEST_F(Export, StationsInEveryFormat) {
  for (const char* name : {"J.gpkg", "J.dxf", "J.xml"})
    ASSERT_EQ(run({path("SITE.NEH"), path(name), "--job", path("SITE")}).status, 0) << name;
  const Rows gpkg = shell_words("ogrinfo -ro -q '" + path("J.gpkg") +
                                "' stations | grep -E '^  (name|bearing)' | head -3");
  EXPECT_EQ(gpkg, (Rows{{"name", "(String)", "=", "CP1"},
                        {"bearing_correction", "(Real)", "=", "37.2519166666667"},
                        {"bearing_correction_dms", "(String)", "=", "37.15069"}}));
  const Rows dxf = read_back("dxf", at("J.dxf"));
  EXPECT_EQ(rows_of(dxf, "station"), (Rows{{"station", "5000.0", "2000.0", "50.0"},
                                           {"station", "4920.0", "2210.0", "49.8"},
                                           {"station", "5040.5", "2150.25", "50.9"}}));
  expect_listing(dxf);
  const Rows xml = read_back("landxml", at("J.xml"));
  EXPECT_EQ(rows_of(xml, "station"), (Rows{{"station", "CP1", "5000", "2000", "50"},
                                           {"station", "CP3", "4920", "2210", "49.8"},
                                           {"station", "T1", "5040.5", "2150.25", "50.9"}}));
  expect_listing(xml);
}

// With --stn, the ROs the job's stations sight, each once, in every format
// that holds the stations: the GeoPackage's layer ros, OUT_ros.shp, the
// drawing's layer RO, the LandXML's group ros. An RO the STN file lacks is
// named on standard error.
TEST_F(Export, RosOfTheJobWithTheKnownPoints) {
  fs::copy_file(sample_dir() / "expected" / "SITE.CTL", at("SITE.CTL"));
  // CP4, which T1 sights, left out of the known points.
  survey::testing::write_bytes(at("KNOWN.csv"),
                               "name,northing,easting,height\n"
                               "CP1,5000.000,2000.000,50.000\n"
                               "CP2,5150.000,2080.000,51.200\n"
                               "CP3,4920.000,2210.000,49.800\n");
  std::ostringstream out, err;
  ASSERT_EQ(run_survey({"stn", "build", path("KNOWN.csv"), path("KNOWN.STN")}, out, err), 0)
      << err.str();
  auto names = [](const Rows& rows) {
    Rows picked;
    for (const auto& r : rows) picked.push_back({r.back()});
    return picked;
  };
  const struct {
    const char* output;
    std::function<Rows()> ros;
  } cases[] = {
      {"R.gpkg",
       [&] {
         return names(shell_words("ogrinfo -ro -q '" + path("R.gpkg") + "' ros | grep '^  name'"));
       }},
      {"R.shp",
       [&] {
         return names(
             shell_words("ogrinfo -ro -q '" + path("R_ros.shp") + "' R_ros | grep '^  name'"));
       }},
      {"R.dxf",
       [&] {
         Rows rows;
         for (const auto& r : rows_of(read_back("dxf", at("R.dxf")), "ro")) rows.push_back({r[1]});
         return rows;
       }},
      {"R.xml",
       [&] {
         Rows rows;
         for (const auto& r : rows_of(read_back("landxml", at("R.xml")), "ro"))
           rows.push_back({r[1]});
         return rows;
       }},
  };
  for (const auto& c : cases) {
    const Outcome o =
        run({path("SITE.NEH"), path(c.output), "--job", path("SITE"), "--stn", path("KNOWN.STN")});
    ASSERT_EQ(o.status, 0) << c.output << "\n" << o.err;
    EXPECT_EQ(c.ros(), (Rows{{"CP2"}, {"CP3"}, {"CP1"}})) << c.output;
    EXPECT_NE(o.err.find("survey export: warning: RO CP4 is not in " + path("KNOWN.STN") +
                         ": not written\n"),
              std::string::npos)
        << o.err;
  }
  // The points and lines stay as they were.
  expect_listing(read_back("landxml", at("R.xml")));
  expect_listing(read_back("dxf", at("R.dxf")));
  EXPECT_EQ(run({path("SITE.NEH"), path("N.xml"), "--stn", path("KNOWN.STN")}).status, 2);
}

// Texts that would change what another program shows: a description a
// spreadsheet takes for a formula is quoted in the CSV; layer names longer
// than R12's 31 characters are cut and stay apart.
TEST_F(Export, TextsOtherProgramsWouldMisread) {
  std::string table = survey::testing::read_bytes(at("PCOD.TXT"));
  auto replace = [&](const std::string& from, const std::string& to) {
    for (auto where = table.find(from); where != std::string::npos;
         where = table.find(from, where + to.size()))
      table.replace(where, from.size(), to);
  };
  replace("TREE", "=TREE");
  replace("KERB", "KERB_STONES_ALONG_THE_NORTH_SIDE_1");
  replace("FENCE", "KERB_STONES_ALONG_THE_NORTH_SIDE_2");
  survey::testing::write_bytes(at("PCOD.TXT"), table);
  ASSERT_EQ(run({path("SITE.NEH"), path("T.csv"), "--order", "PD", "--points", "15-15"}).status, 0);
  EXPECT_EQ(survey::testing::read_bytes(at("T.csv")), "P,D\n15,\"=TREE\"\n");
  ASSERT_EQ(run({path("SITE.NEH"), path("T.dxf")}).status, 0);
  const Rows dxf = read_back("dxf", at("T.dxf"));
  EXPECT_EQ(rows_of(dxf, "audit"), (Rows{{"audit", "0"}}));
  std::set<std::string> layers;
  for (const auto& r : rows_of(dxf, "point")) layers.insert(r.back());
  EXPECT_TRUE(layers.contains("KERB_STONES_ALONG_THE_NORTH_SID"))
      << ::testing::PrintToString(layers);
  EXPECT_TRUE(layers.contains("KERB_STONES_ALONG_THE_NORTH_S_2"))
      << ::testing::PrintToString(layers);
  for (const std::string& layer : layers) EXPECT_LE(layer.size(), 31u) << layer;
}

// Bad input: a message, exit 3, and nothing under the output name (an
// older file of that name stays as it was); a wrong call exit 2.
TEST_F(Export, BadInputLeavesNoFileUnderTheOutputName) {
  const std::string neh = survey::testing::read_bytes(at("SITE.NEH"));
  std::string nan = neh;
  nan.replace(16, 8, std::string("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8));
  survey::testing::write_bytes(at("PART.NEH"), neh.substr(0, neh.size() - 5));
  survey::testing::write_bytes(at("NAN.NEH"), nan);
  survey::testing::write_bytes(
      at("HUGE.NEH"), neh.substr(0, 24) + survey::testing::neh_bytes({{-2e12, 5, 210010}}));
  fs::create_directory(at("EMPTY"));
  struct Case {
    Words args;
    int status;
    std::string message;  // the start of the first line on standard error
  };
  const Case cases[] = {
      {{path("MISSING.NEH"), path("OUT.dxf")},
       3,
       "survey export: " + path("MISSING.NEH") + ": no such file"},
      {{path("PART.NEH"), path("OUT.gpkg")},
       3,
       "survey export: " + path("PART.NEH") + ": damaged: it ends in a part-record of 19 bytes"},
      {{path("NAN.NEH"), path("OUT.csv")},
       3,
       "survey export: " + path("NAN.NEH") + ": damaged: record 1 holds a value that is no number"},
      {{path("SITE.NEH"), path("OUT.dxf"), "--codes", path("EMPTY")},
       3,
       "survey export: " + path("EMPTY") + "/PCOD.TXT: no such file"},
      {{path("SITE.NEH"), path("NODIR") + "/OUT.dxf"},
       3,
       "survey export: " + path("NODIR") + "/OUT.dxf: the folder it is in does not exist"},
      {{path("HUGE.NEH"), path("OUT.dxf")},
       3,
       "survey export: " + path("HUGE.NEH") +
           ": record 2: its northing 2e+12 is beyond any survey; the file is damaged or not the "
           "suite's"},
      {{path("SITE.NEH"), path("OUT.txt")}, 2, "survey export: unknown format \"txt\""},
      {{path("SITE.NEH"), path("SITE.NEH"), "-f", "csv"},
       3,
       "survey export: cannot write " + path("SITE.NEH") + ": it is " + path("SITE.NEH") +
           ", which this run reads"},
      {{path("SITE.NEH"), path("PCOD.TXT"), "-f", "csv", "--codes", path(".")},
       3,
       "survey export: cannot write " + path("PCOD.TXT") + ": it is " + path(".") +
           "/PCOD.TXT, which this run reads"},
      {{path("SITE.NEH"), path("OUT.dxf"), "--colour"},
       2,
       "survey export: unknown option --colour"},
      {{path("SITE.NEH"), path("OUT.dxf"), "--labels", "size"},
       2,
       "survey export: --labels takes number, height, description or none"},
      {{path("SITE.NEH"), path("OUT.dxf"), "--points", "9-3"},
       2,
       "survey export: --points wants N-M with 1 <= N <= M"},
      {{path("SITE.NEH")}, 2, "survey export: too few operands: it wants NEH and OUT"},
      {{path("SITE.NEH"), path("OUT.geojson")}, 2, "survey export: GeoJSON and KML are in WGS 84"},
      {{path("SITE.NEH"), path("OUT.kml")}, 2, "survey export: GeoJSON and KML are in WGS 84"},
      {{path("SITE.NEH"), path("OUT.gpkg"), "--crs", "EPSG:999999"},
       2,
       "survey export: unknown coordinate reference system EPSG:999999"},
      {{path("SITE.NEH"), path("OUT.csv"), "--crs", "foo"},
       2,
       "survey export: unknown coordinate reference system foo (the nearest PROJ knows is"},
      {{path("SITE.NEH"), path("OUT.gpkg"), "--to-crs", "EPSG:4326"},
       2,
       "survey export: --to-crs needs --crs"},
      {{path("SITE.NEH"), path("OUT.gpkg"), "--crs", "EPSG:27700", "--to-crs", "EPSG:4211"},
       2,
       "survey export: PROJ can take EPSG:27700 to EPSG:4211 only by a ballpark offset"},
  };
  const std::size_t before = files_in_folder();
  const std::string site_neh = neh;
  for (const Case& c : cases) {
    for (const char* name : {"OUT.dxf", "OUT.gpkg", "OUT.csv"})
      survey::testing::write_bytes(at(name), "older");
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status) << c.message << "\n" << o.err;
    EXPECT_EQ(o.err.substr(0, c.message.size()), c.message) << o.err;
    for (const char* name : {"OUT.dxf", "OUT.gpkg", "OUT.csv"})
      EXPECT_EQ(survey::testing::read_bytes(at(name)), "older") << c.message;
    for (const char* name : {"OUT.txt", "OUT.geojson", "OUT.kml"})
      EXPECT_FALSE(fs::exists(at(name))) << c.message;
    EXPECT_EQ(files_in_folder(), before + 3) << "left behind by: " << c.message;
  }
  EXPECT_EQ(survey::testing::read_bytes(at("SITE.NEH")), site_neh);
  // Asked for, the ballpark transformation is done.
  EXPECT_EQ(run({path("SITE.NEH"), path("OUT.gpkg"), "--crs", "EPSG:27700", "--to-crs", "EPSG:4211",
                 "--allow-ballpark"})
                .status,
            0);
}

// The export on a file system in memory, where each fault of a disk can be
// put: the old output stays whole and nothing is left beside it.
class ExportFaults : public ::testing::Test {
 protected:
  ExportFaults() {
    neh_ = survey::testing::read_bytes(sample_dir() / "expected" / "SITE.NEH");
    files_.put("/c/SITE.NEH", neh_);
    for (const char* name : {"PCOD.TXT", "ACBK.TXT"})
      files_.put(fs::path("/c") / name, survey::testing::read_bytes(sample_dir() / name));
  }
  Outcome run(Words args) {
    args.insert(args.begin(), "export");
    std::ostringstream out, err;
    const int status = run_survey(args, out, err, files_);
    return {status, err.str()};
  }
  std::vector<std::string> folder() {
    std::vector<std::string> names;
    files_.list("/c", names);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string neh_;
  survey::testing::MemoryFileSystem files_;
};

TEST_F(ExportFaults, TheOldOutputStaysWhole) {
  using Call = survey::testing::MemoryFileSystem::Call;
  struct Case {
    const char* out;
    std::function<void(survey::testing::MemoryFileSystem&)> fault;
    std::string message;  // the first line on standard error, after the program
  };
  const Case cases[] = {
      {"OUT.csv",
       [](auto& f) {
         f.before("/c/.OUT.csv.staging/OUT.csv", Call::open, 1,
                  [&f] { f.fill_disk_at("/c/.OUT.csv.staging/OUT.csv", 700); });
       },
       "/c/.OUT.csv.staging/OUT.csv: the disk is full; make room and run again"},
      {"OUT.dxf",
       [](auto& f) { f.fail("/c/.OUT.dxf.staging/OUT.dxf.entities", Call::write, EIO, 3); },
       "/c/.OUT.dxf.staging/OUT.dxf.entities: the disk reported an error"},
      {"OUT.xml", [](auto& f) { f.fail("/c/.OUT.xml.staging/OUT.xml", Call::sync, EIO); },
       "/c/OUT.xml: the disk reported an error"},
      {"OUT.csv", [](auto& f) { f.fail("/c/.OUT.csv.staging/OUT.csv", Call::rename, EACCES); },
       "/c/OUT.csv: permission denied, the file cannot be used; nothing was replaced"},
      {"OUT.csv", [](auto& f) { f.make_special("/c/SITE.NEH"); },
       "/c/SITE.NEH is a device or a pipe, not a file"},
      {"OUT.csv",
       [](auto& f) {
         f.fail("/c/SITE.NEH", Call::read, EIO, f.calls("/c/SITE.NEH", Call::read) + 1);
       },
       "/c/SITE.NEH: the disk reported an error"},
  };
  for (const Case& c : cases) {
    files_.erase("/c/SITE.NEH");
    files_.put("/c/SITE.NEH", neh_);
    files_.put(fs::path("/c") / c.out, "older");
    const std::vector<std::string> before = folder();
    c.fault(files_);
    const Outcome o = run({"/c/SITE.NEH", std::string("/c/") + c.out});
    EXPECT_EQ(o.status, 3) << c.message;
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "survey export: " + c.message);
    EXPECT_EQ(files_.bytes(fs::path("/c") / c.out), "older") << c.message;
    EXPECT_EQ(folder(), before) << c.message;
  }
}

// An NEH file that the reduction is still writing under its lock is read
// when it is done, whole.
TEST_F(ExportFaults, AnNehFileBeingWrittenIsWaitedFor) {
  using Call = survey::testing::MemoryFileSystem::Call;
  files_.put("/c/SITE.NEH", neh_.substr(0, 20 * kNehRecordLength));
  files_.hold_lock("/c/SITE.NEH", 4242);
  files_.before("/c/SITE.NEH", Call::lock, 3, [&] {
    files_.put("/c/SITE.NEH", neh_);
    files_.release_lock("/c/SITE.NEH");
  });
  const Outcome o = run({"/c/SITE.NEH", "/c/OUT.csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
            "survey export: /c/SITE.NEH is in use by process 4242: waiting for it");
  const std::string csv = files_.bytes("/c/OUT.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 46);
}

// Two exports of one NEH file to one shapefile set at once, by two
// processes: whichever ends last, the folder holds one run's files, every
// one of them, never a mixture.
TEST_F(Export, TwoExportsToOneShapefileAtOnce) {
  const std::string survey_program = (survey::testing::bin_dir() / "survey").string();
  auto shx_records = [&] { return (survey::testing::read_bytes(at("OUT.shx")).size() - 100) / 8; };
  auto dbf_records = [&] {
    const std::string dbf = survey::testing::read_bytes(at("OUT.dbf"));
    return dbf.size() < 8
               ? 0u
               : static_cast<unsigned char>(dbf[4]) | static_cast<unsigned char>(dbf[5]) << 8;
  };
  for (int round = 0; round < 4; ++round) {
    const std::string a = survey_program + " export '" + path("SITE.NEH") + "' '" +
                          path("OUT.shp") + "' --points 1-10 --job '" + path("SITE") +
                          "' 2>/dev/null";
    const std::string b = survey_program + " export '" + path("SITE.NEH") + "' '" +
                          path("OUT.shp") + "' --points 11-45 2>/dev/null";
    ASSERT_EQ(std::system(("(" + a + ") & (" + b + ") & wait").c_str()), 0);
    const std::size_t points = shx_records();
    EXPECT_TRUE(points == 10 || points == 35) << points;
    EXPECT_EQ(dbf_records(), points);
    // The stations layer only with the run that asked for it: three files
    // (.shp, .shx, .dbf) a layer.
    const bool first_run = points == 10;
    EXPECT_EQ(fs::exists(at("OUT_stations.dbf")), first_run);
    EXPECT_EQ(files_in_folder(), 4u + (first_run ? 9u : 6u)) << round;
  }
}

}  // namespace
}  // namespace survey::cli
