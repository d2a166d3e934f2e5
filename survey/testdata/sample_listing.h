// The sample job's reduction listing (sample/expected/QUENZIA.LST) read
// back for the tests: every point row, and the lines between each START
// and END row, as the office sees them.
#pragma once

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_tool.h"

namespace survey::companion::sample_job {

inline std::filesystem::path sample_dir() {
  return testing::source_dir() / "sample";
}

struct ListedPoint {
  long long number = 0;
  double northing = 0, easting = 0, height = 0;  // to the millimetre
  std::string description;
  bool special = false;
};

struct ListedLine {
  std::string description;
  std::vector<ListedPoint> points;
};

struct SampleListing {
  std::vector<ListedPoint> points;
  std::vector<ListedLine> lines;
};

inline SampleListing sample_listing() {
  SampleListing listing;
  std::istringstream in(survey::testing::read_bytes(sample_dir() / "expected" / "QUENZIA.LST"));
  std::string row;
  bool in_points = false, open = false;
  while (std::getline(in, row)) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.rfind("P.NO.", 0) == 0) {
      in_points = true;
    } else if (row.rfind("START ", 0) == 0) {
      listing.lines.push_back({row.substr(6), {}});
      open = true;
    } else if (row.rfind("END ", 0) == 0) {
      open = false;
    } else if (in_points) {
      std::istringstream fields(row);
      ListedPoint p;
      if (!(fields >> p.number >> p.northing >> p.easting >> p.height)) continue;
      std::string rest;
      std::getline(fields, rest);
      rest.erase(rest.find_last_not_of(' ') + 1);
      rest.erase(0, rest.find_first_not_of(' '));
      p.special = !rest.empty() && rest.back() == '*';
      if (p.special) rest.pop_back();
      p.description = rest;
      listing.points.push_back(p);
      if (open) listing.lines.back().points.push_back(p);
    }
  }
  return listing;
}

}  // namespace survey::companion::sample_job
