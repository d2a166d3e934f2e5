// Coordinates from one grid into another through PROJ, with its network
// access off: nothing is fetched, and a transformation PROJ could only do
// approximately ("ballpark", metres off while reporting success) is refused
// unless asked for, naming the grid files a better one would need.
//
// Failure: UsageError for a CRS PROJ does not know and for a refused
// ballpark transformation; FileError when a point cannot be transformed.
// (`survey` loads this code as a plugin: each function declared here has
// its counterpart in survey/load/load.cpp, which calls the plugin.)
#pragma once

#include <string>

namespace survey::companion {

struct GridPoint {
  double x = 0;  // easting, or longitude in degrees
  double y = 0;  // northing, or latitude in degrees
  double z = 0;
};

class GridTransform {
 public:
  GridTransform(const std::string& from, const std::string& to, bool allow_ballpark);
  GridTransform(const GridTransform&) = delete;
  GridTransform& operator=(const GridTransform&) = delete;
  ~GridTransform();
  GridPoint apply(GridPoint p) const;
  // What the transformation is, for the messages ("Inverse of British
  // National Grid").
  const std::string& description() const { return description_; }

 private:
  struct Proj;
  Proj* proj_;
  std::string description_;
};

// Fails (UsageError) unless PROJ knows `crs`.
void require_known_crs(const std::string& crs);
// `crs` as PROJ knows it, in WKT 2, so that every writer (GDAL's too) takes
// the system exactly as it was checked here, by code or by its full name.
std::string crs_wkt(const std::string& crs);

// What a map's title block says of a CRS: its name ("OSGB36 / British
// National Grid"), its code ("EPSG:27700", empty when it has none) and
// the unit of its first axis ("metre").
struct CrsIdentity {
  std::string name;
  std::string code;
  std::string unit;
};
// Failure: as require_known_crs.
CrsIdentity crs_identity(const std::string& crs);

}  // namespace survey::companion

namespace survey::companion {

// The point scale factor of the projected system `crs` at a grid easting
// and northing (PROJ's factors of the projection at that place):
// UsageError unless `crs` is a projected system PROJ knows.
double point_scale_factor(const std::string& crs, double easting, double northing);

}  // namespace survey::companion
