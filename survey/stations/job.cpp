#include "survey/stations/job.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "platform/cp437.h"
#include "survey/io/errors.h"
#include "survey/stn/csv.h"

namespace survey::companion {

int StationsJob::stations_to_compute() const {
  std::set<std::string> reached;
  for (const SetUp& s : network.setups) {
    reached.insert(s.station);
    for (const Sighting& x : s.sightings) reached.insert(x.target);
  }
  int n = 0;
  for (const NetworkPoint& p : provisional.points) n += !p.fixed && reached.count(p.name) ? 1 : 0;
  return n;
}

bool StationsJob::all_well() const {
  return adjustment.passes() && adjustment.flagged < 0 && provisional.undetermined.empty() &&
         provisional.without_height.empty();
}

namespace {

Reductions reductions_for(const StationsSettings& settings, const std::vector<KnownPoint>& known) {
  if (settings.crs.empty()) {
    return Reductions{};
  }
  if (known.empty()) throw UsageError("--crs needs known points to place the site on the grid");
  double n = 0, e = 0, h = 0;
  for (const KnownPoint& k : known) n += k.northing, e += k.easting, h += k.height;
  const double count = static_cast<double>(known.size());
  return grid_reductions(settings.crs, e / count, n / count, h / count + settings.geoid_height,
                         settings.refraction);
}

}  // namespace

StationsJob compute_stations(const StationsSettings& settings) {
  FileLayer layer;
  return compute_stations(layer, settings);
}

StationsJob compute_stations(FileLayer& layer, const StationsSettings& settings) {
  StationsJob job;
  job.settings = settings;
  job.network.known = read_known_points(layer, settings.known);
  for (const std::string& name : settings.held) {
    bool found = false;
    for (const KnownPoint& k : job.network.known) found = found || k.name == name;
    if (!found)
      throw UsageError("--fixed " + name + ": no such point in " + settings.known.string());
  }
  job.network.setups = read_setups(layer, settings.raw_files, job.network.known);
  job.reductions = reductions_for(settings, job.network.known);
  job.provisional = provisional_coordinates(job.network, settings.held, job.reductions);
  job.traverses = find_traverses(job.network, job.provisional, job.reductions);
  job.adjustment = adjust(job.network, job.provisional, job.reductions, settings.weights);
  return job;
}

std::vector<StationCoordinates> all_stations(const StationsJob& job) {
  // The adjusted stations with a height as decimal text to the millimetre,
  // read back as the CSV of `survey stn build` is; a station without a
  // height is left out, so that the raw reader asks for it rather than
  // reduce its points from a height of 0. The name stays the raw file's
  // bytes (code page 437, any comma or quote), which the raw reader compares.
  std::map<std::string, StationCoordinates> adjusted;
  std::vector<std::string> order;
  for (const AdjustedStation& a : job.adjustment.stations) {
    if (!a.has_height) continue;
    const NetworkPoint& p = job.provisional.points[a.point];
    if (p.name.size() > kStnNameWidth)
      throw CsvError("station " + cp437_to_utf8(p.name) +
                     ": its name is longer than 8 characters; the raw reader could never match it");
    char line[160];
    std::snprintf(line, sizeof line, "S,%.3f,%.3f,%.3f\n", a.northing, a.easting, a.height);
    StationCoordinates station = parse_station_csv(line).at(0);
    station.name = p.name;
    adjusted.emplace(p.name, station);
    order.push_back(p.name);
  }
  std::vector<StationCoordinates> all;
  for (const KnownPoint& k : job.network.known) {
    if (const auto at = adjusted.find(k.name); at != adjusted.end()) {
      all.push_back(at->second);  // a known point not held, adjusted
      adjusted.erase(at);
    } else {
      all.push_back({k.name, k.northing, k.easting, k.height});
    }
  }
  for (const std::string& name : order)
    if (const auto at = adjusted.find(name); at != adjusted.end()) all.push_back(at->second);
  return all;
}

}  // namespace survey::companion
