// One computation of `survey stations`: the network of the raw files and
// the known points, the provisional coordinates, the traverses'
// misclosures, the adjustment, and the points of the STN file it makes.
//
// Failure: FileError for a file that cannot be read, UsageError for a
// coordinate system PROJ does not know as a projected one,
// std::runtime_error when the observations do not fix a station.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/job_files.h"
#include "survey/stations/adjustment.h"
#include "survey/stations/earth.h"
#include "survey/stations/network.h"
#include "survey/stations/provisional.h"
#include "survey/stations/traverse.h"

namespace survey::companion {

struct StationsSettings {
  std::vector<std::filesystem::path> raw_files;
  std::filesystem::path known;
  Weights weights;
  std::vector<std::string> held;  // --fixed; empty: every known point
  std::string crs;
  double geoid_height = 0;
  double refraction = kDefaultRefraction;
};

struct StationsJob {
  StationsSettings settings;
  Network network;
  Reductions reductions;
  Provisional provisional;
  std::vector<Traverse> traverses;
  Adjustment adjustment;

  // The stations the raw files set up on, or sight, that are not held
  // fixed.
  int stations_to_compute() const;
  // Test passed, nothing flagged, every station determined with a height.
  bool all_well() const;
};

StationsJob compute_stations(FileLayer& layer, const StationsSettings& settings);
// The same on the host's file system.
StationsJob compute_stations(const StationsSettings& settings);

// The known points as read, then the adjusted stations, to the millimetre
// as coordinates are kept and typed; a known point not held fixed takes its
// adjusted place. A station without a height is left out (the raw reader
// asks for it).
std::vector<StationCoordinates> all_stations(const StationsJob& job);

}  // namespace survey::companion
