// What a plan shows: the points of an NEH file (northing, easting, height,
// code, special mark), the lines their line marks make, and with a job the
// stations of its FRD file and the ray from each station towards its
// reference object.
//
// The points, lines and stations are the linework's (linework.h: a line
// left open at a station's end ends there when the job is given); the ray
// of a station follows the first RO direction of its CTL record (beside
// the FRD file) turned by its bearing correction, and ends at the RO when
// the STN file holds it.
//
// Failure: companion::FileError naming the file: one that cannot be read, an
// NEH file with no points in the records asked for (nothing to draw), or a
// point, station or RO whose coordinates are out of any survey's range
// (beyond 1e9 m), naming its record or its name.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "survey/io/linework.h"

namespace survey::companion {

struct PlanPoint {
  std::uint32_t number = 0;  // the NEH record number
  double northing = 0;
  double easting = 0;
  double height = 0;
  std::uint8_t code = 0;  // two-digit code, 0 to 99
  bool special = false;
};

// A line through points[first], points[first + 1], ... points[last].
struct PlanLine {
  std::size_t first = 0;
  std::size_t last = 0;
  std::uint8_t code = 0;
};

struct PlanStation {
  std::string name;
  double northing = 0;
  double easting = 0;
  // The grid bearing of the reference object, radians clockwise from north
  // (observed direction turned by the station's bearing correction).
  std::optional<double> ro_bearing;
  std::string ro_name;
  // The reference object's coordinates, when the STN file holds them.
  std::optional<double> ro_northing, ro_easting;
};

// A station's ray on the ground: to its RO when the RO's coordinates are
// known, else `free_length` metres along its bearing; none without an RO.
struct Ray {
  double n0, e0, n1, e1;
};
std::optional<Ray> ray_of(const PlanStation& station, double free_length);

// What every sheet needs before its points are drawn: the plan without
// its points and lines.
struct PlanSummary {
  std::string title;  // the job or NEH file's name
  std::vector<PlanStation> stations;
  std::array<std::string, 100> code_texts;     // PCOD.TXT's text of each code (code page 437)
  std::array<std::size_t, 100> code_counts{};  // points of each code
  std::size_t point_count = 0;
  std::size_t line_count = 0;  // of two points or more (pieces of a long one each)
  // Without the job: the lines whose marks pair across a change of code,
  // the sure sign of a line left open at a station's end (MarksAcrossCodes).
  std::vector<std::string> warnings;

  const std::string& description(int code) const { return code_texts[code]; }
};

struct Extents {
  double min_northing = 0, max_northing = 0, min_easting = 0, max_easting = 0;
  double width() const { return max_easting - min_easting; }
  double height() const { return max_northing - min_northing; }
};

struct Plan : PlanSummary {
  std::vector<PlanPoint> points;
  std::vector<PlanLine> lines;
};
// Of the points, stations and ray ends.
Extents plan_extents(const Plan& plan);

struct PlanSource {
  companion::LineworkSource linework;
  std::optional<std::filesystem::path> stn;  // known points, for the rays' ends
};

// The plan read from its files as often as it is drawn, so that no point
// is held: a first walk sums it up, each later walk hands on every point
// and, right after its last point, every line.
class PlanFile {
 public:
  // Every file through `layer`, which must outlive the PlanFile.
  PlanFile(FileLayer& layer, const PlanSource& source);
  explicit PlanFile(const PlanSource& source);  // the host's files
  PlanFile(const PlanFile&) = delete;
  PlanFile& operator=(const PlanFile&) = delete;
  const PlanSummary& summary() const { return summary_; }
  const Extents& extents() const { return extents_; }

  using PointSink = std::function<void(const PlanPoint&)>;
  using LineSink = std::function<void(std::uint8_t code, std::span<const PlanPoint> points)>;
  void walk(const PointSink& point, const LineSink& line) const;

 private:
  FileLayer own_layer_;  // the host's, for the one-argument constructor
  FileLayer* layer_;
  companion::LineworkSource linework_;
  PlanSummary summary_;
  Extents extents_;
};

// Every point and line at once.
Plan read_plan(const PlanSource& source);
Plan read_plan(const PlanFile& file);

// The job's CTL file, beside its FRD file `frd`.
std::filesystem::path control_file(FileSystem& files, const std::filesystem::path& frd);

}  // namespace survey::companion
