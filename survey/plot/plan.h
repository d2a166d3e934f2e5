// What a plan shows: the points of an NEH file (northing, easting, height,
// code, special mark), the lines their line marks make, and with a job the
// stations of its FRD file and the ray from each station towards its
// reference object.
//
// The NEH file is read through the suite's own record code; a free record
// (all zeros) is no point and is left out. With a job the FRD records, in
// order, each own the next `point count` NEH records from `first` on, and
// a line left open at a station's last point ends there.
//
// Failure: a file that cannot be read is a PlotError naming it; an NEH file
// with no points is a PlotError too, since there is nothing to draw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace survey {

// A failure of the plot the user can mend: the message says what and where.
// `status` is the program's exit status: 2 wrong usage, 3 a file.
class PlotError : public std::runtime_error {
 public:
  PlotError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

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
  std::vector<std::string> code_texts;  // PCOD.TXT, index code - 1 (as the tables)

  // The description of a code (empty for a code the table has no text for).
  std::string description(int code) const;
};

struct Extents {
  double min_northing = 0, max_northing = 0, min_easting = 0, max_easting = 0;
  double width() const { return max_easting - min_easting; }
  double height() const { return max_northing - min_northing; }
};
// Of the points, stations and ray ends.
Extents plan_extents(const Plan& plan);

struct PlanSource {
  std::filesystem::path neh;
  std::optional<std::filesystem::path> job;  // base path: JOB.FRD and JOB.CTL
  std::uint32_t first = 1;                   // NEH record of the job's first point
  std::optional<std::filesystem::path> stn;
  std::optional<std::filesystem::path> codes_dir;  // PCOD.TXT; default: beside the NEH file
};

Plan read_plan(const PlanSource& source);

}  // namespace survey
