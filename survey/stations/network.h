// The network of a survey as its raw files hold it: every set-up (a "2="
// station with its instrument height) and, of its records, each one that
// sights a point by name: its RO records (a reference object is a point
// the raw reader must find in the STN file, so a new one is a station to
// compute) and every observation whose "5=" or "62=" names another station
// or a known point. The raw files are read
// by the raw reader's own parser, so a record means here what it means to
// the raw reader: values persist from record to record, "3=" and "0=" clear
// the slope distance, an RO record is point code 10.
//
// Two things the raw reader does not need are taken from the record
// itself: the target's name counts only when the record names it (a later
// record without "5=" is a detail point, not the previous target again),
// and an RO record's zenith angle and slope distance count only when the
// record carries its own "8=" and "9=" (an RO sighting is often a direction
// alone). A distance without a zenith angle is taken as horizontal.
//
// Failure: FileError naming the file that cannot be read.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "survey/io/files.h"

namespace survey::companion {

// One sighting of a named point. Angles in radians as observed (the circle
// reading and the zenith angle), lengths in the field data's unit.
struct Sighting {
  std::string target;  // upper case, no trailing blank
  double direction = 0;
  double zenith = 0;
  bool has_zenith = false;
  double slope_distance = 0;  // 0: none measured
  double target_height = 0;
  bool reference = false;  // an RO record
  std::string where;       // "SITE.RAW line 12"

  bool has_distance() const { return slope_distance > 0; }
  // The horizontal distance: |S sin z|, or S when no zenith angle was read.
  double horizontal_distance() const;
};

struct SetUp {
  std::string station;  // upper case, no trailing blank
  double instrument_height = 0;
  std::vector<Sighting> sightings;
  std::string where;  // "SITE.RAW line 1"
};

struct KnownPoint {
  std::string name;  // upper case, no trailing blank
  double northing = 0;
  double easting = 0;
  double height = 0;
};

struct Network {
  std::vector<KnownPoint> known;
  std::vector<SetUp> setups;
};

// The set-ups of the raw files, in file order. An observation of a name
// that is neither a station nor a known point is a detail point and is left
// out.
std::vector<SetUp> read_setups(FileLayer& layer,
                               const std::vector<std::filesystem::path>& raw_files,
                               const std::vector<KnownPoint>& known);
// The points of an STN file, names trimmed and upper-cased.
std::vector<KnownPoint> read_known_points(FileLayer& layer, const std::filesystem::path& stn);

// A name as the raw reader compares it: upper case, trailing blanks off.
std::string point_name(std::string_view text);

}  // namespace survey::companion
