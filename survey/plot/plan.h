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
// Failure: companion::FileError naming the file: one that cannot be read, or an
// NEH file with no points in the records asked for (nothing to draw).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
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

struct Plan {
  std::string title;  // the job or NEH file's name
  std::vector<PlanPoint> points;
  std::vector<PlanLine> lines;
  std::vector<PlanStation> stations;
  std::array<std::string, 100> code_texts;  // PCOD.TXT's text of each code

  const std::string& description(int code) const { return code_texts[code]; }
};

struct Extents {
  double min_northing = 0, max_northing = 0, min_easting = 0, max_easting = 0;
  double width() const { return max_easting - min_easting; }
  double height() const { return max_northing - min_northing; }
};
// Of the points, stations and ray ends.
Extents plan_extents(const Plan& plan);

struct PlanSource {
  companion::LineworkSource linework;
  std::optional<std::filesystem::path> stn;  // known points, for the rays' ends
};

Plan read_plan(const PlanSource& source);

// The job's CTL file, beside its FRD file `frd`.
std::filesystem::path control_file(const std::filesystem::path& frd);

}  // namespace survey::companion
