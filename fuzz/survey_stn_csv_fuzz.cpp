// Fuzz target: the CSV of `survey stn build` from any bytes. A text is
// either refused with a CsvError naming its line ("line N: ...") or gives
// points whose names are 1 to 8 code page 437 characters, each name once in
// upper case, with finite numbers; the listing of those points reads back
// to the same names and the same bits of every number.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "common/text.h"
#include "fuzz/fuzz_support.h"
#include "survey/stn/csv.h"

using survey::fuzzing::require;
using survey::fuzzing::shown;

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<survey::StationCoordinates> points;
  try {
    points = survey::companion::parse_station_csv(input);
  } catch (const survey::companion::CsvError& e) {
    require(std::string_view(e.what()).starts_with("line "), "a refusal that names no line");
    return 0;
  }
  std::set<std::string> names;
  for (const survey::StationCoordinates& p : points) {
    require(!p.name.empty() && p.name.size() <= survey::kStnNameWidth,
            "a name of other than 1 to 8 characters: " + shown(p.name));
    require(names.insert(survey::upper_case(p.name)).second, "a name twice: " + shown(p.name));
    require(std::isfinite(p.northing) && std::isfinite(p.easting) && std::isfinite(p.height),
            "a number that is not finite");
  }
  const std::string listing = survey::companion::station_csv(points);
  std::vector<survey::StationCoordinates> again;
  try {
    again = survey::companion::parse_station_csv(listing);
  } catch (const survey::companion::CsvError& e) {
    require(false, "the listing is refused: " + std::string(e.what()) + " in " + shown(listing));
  }
  require(again.size() == points.size(), "the listing reads back to another number of points");
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& a = points[i];
    const auto& b = again[i];
    require(a.name == b.name, "a name changed through the listing: " + shown(a.name));
    require(same_bits(a.northing, b.northing) && same_bits(a.easting, b.easting) &&
                same_bits(a.height, b.height),
            "a number changed through the listing: " + shown(a.name));
  }
  return 0;
}
