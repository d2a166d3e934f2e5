#include "survey/export/pipeline.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "common/text.h"
#include "survey/io/job.h"

namespace survey::companion {

namespace {

// The transformation stage: the identity when the output is in the NEH
// file's own grid (or none is named).
class GridStage {
 public:
  explicit GridStage(const ExportSettings& settings) {
    const std::string to = output_crs(settings);
    if (!settings.crs.empty() && to != settings.crs)
      transform_ = std::make_unique<GridTransform>(settings.crs, to, settings.allow_ballpark);
  }
  GridPoint operator()(double easting, double northing, double height) const {
    const GridPoint grid{easting, northing, height};
    return transform_ ? transform_->apply(grid) : grid;
  }

 private:
  std::unique_ptr<GridTransform> transform_;
};

bool usable(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestCoordinate; }

std::string shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// `what` names the record, asked only for the message; `after` says where
// the value comes from when it is not the file's own.
template <typename Name>
void require_usable(const Name& what, const GridPoint& g, const std::string& after) {
  const std::pair<const char*, double> values[] = {
      {"easting", g.x}, {"northing", g.y}, {"height", g.z}};
  for (const auto& [name, v] : values)
    if (!usable(v))
      throw FileError(what() + ": its " + name + " " + shown(v) + after +
                      " is beyond any survey; the file is damaged or not the suite's");
}

}  // namespace

ExportCounts export_linework(FileLayer& layer, const LineworkSource& source,
                             const ExportSettings& settings, ExportWriter& writer) {
  const GridStage stage(settings);
  ExportCounts counts;
  const std::string neh = source.neh.string();
  auto place = [&](const auto& what, double e, double n, double h) {
    require_usable(what, {e, n, h}, "");
    const GridPoint at = stage(e, n, h);
    if (!usable(at.x) || !usable(at.y) || !usable(at.z))
      require_usable(what, at, " in " + output_crs(settings));
    return at;
  };
  MarksAcrossCodes marks;
  std::vector<GridPoint> positions;
  // The ROs follow the stations, before the first point.
  std::vector<StationCoordinates> ros;
  if (!settings.stn.empty()) {
    std::vector<std::string> unknown;
    ros = sighted_ros(layer, source.job, settings.stn, unknown);
    for (const std::string& name : unknown)
      counts.warnings.push_back("warning: RO " + name + " is not in " + settings.stn.string() +
                                ": not written");
  }
  auto write_ros = [&] {
    for (const StationCoordinates& r : ros)
      writer.ro(r, place([&] { return settings.stn.string() + ": " + trim_blanks(r.name); },
                         r.easting, r.northing, r.height));
    ros.clear();
  };
  trace_linework(
      layer, source,
      {[&](const JobStation& s) {
         writer.station(
             s, place([&] { return source.job.string() + ": station " + trim_blanks(s.name); },
                      s.easting, s.northing, s.height));
       },
       [&](const NehPoint& p) {
         write_ros();
         ++counts.points;
         writer.point(p, place([&] { return neh + ": record " + std::to_string(p.number); },
                               p.easting, p.northing, p.height));
       },
       [&](const Polyline& l) {
         if (!l.continued) ++(l.points.size() < 2 ? counts.short_lines : counts.lines);
         if (source.job.empty()) marks.line(l);
         positions.clear();
         for (const NehPoint& p : l.points)
           positions.push_back(stage(p.easting, p.northing, p.height));
         writer.line(l, positions);
       },
       [&](const std::string& warning) { counts.warnings.push_back(warning); }});
  write_ros();
  writer.finish();
  for (std::string& line : marks.warning()) counts.warnings.push_back(std::move(line));
  return counts;
}

}  // namespace survey::companion
