#include "survey/stations/job.h"

#include <cmath>
#include <cstdio>

#include "survey/io/errors.h"
#include "survey/stn/csv.h"

namespace survey::companion {

int StationsJob::stations_to_compute() const {
  int n = 0;
  for (const NetworkPoint& p : provisional.points) n += p.fixed ? 0 : 1;
  return n;
}

bool StationsJob::all_well() const {
  return adjustment.passes() && adjustment.flagged < 0 && provisional.undetermined.empty();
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
  StationsJob job;
  job.settings = settings;
  job.network.known = read_known_points(settings.known);
  for (const std::string& name : settings.held) {
    bool found = false;
    for (const KnownPoint& k : job.network.known) found = found || k.name == name;
    if (!found)
      throw UsageError("--fixed " + name + ": no such point in " + settings.known.string());
  }
  job.network.setups = read_setups(settings.raw_files, job.network.known);
  job.reductions = reductions_for(settings, job.network.known);
  job.provisional = provisional_coordinates(job.network, settings.held, job.reductions);
  job.traverses = find_traverses(job.network, job.provisional, job.reductions);
  job.adjustment = adjust(job.network, job.provisional, job.reductions, settings.weights);
  return job;
}

std::vector<StationCoordinates> all_stations(const StationsJob& job) {
  std::vector<StationCoordinates> all;
  std::string csv;
  for (const KnownPoint& k : job.network.known) {
    const NetworkPoint* p = job.provisional.find(k.name);
    if (p != nullptr && !p->fixed) continue;  // adjusted below
    all.push_back({k.name, k.northing, k.easting, k.height});
  }
  // The adjusted stations as decimal text to the millimetre, read back as
  // the CSV of `survey stn build` is.
  for (const AdjustedStation& a : job.adjustment.stations) {
    const NetworkPoint& p = job.provisional.points[a.point];
    char line[160];
    std::snprintf(line, sizeof line, "%s,%.3f,%.3f,%.3f\n", p.name.c_str(), a.northing, a.easting,
                  a.has_height ? a.height : 0.0);
    csv += line;
  }
  for (StationCoordinates& s : parse_station_csv(csv)) all.push_back(std::move(s));
  return all;
}

}  // namespace survey::companion
