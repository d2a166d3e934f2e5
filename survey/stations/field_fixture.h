// Field observations made from true coordinates, for the tests: a raw file
// as the converters write it (one record a sighting, packed DMS to 0.01
// second, lengths to 0.1 mm), whose every set-up has its own arbitrary
// circle orientation, and the STN file of the known points.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "survey/stn/csv.h"
#include "tests/support/test_tool.h"

namespace survey::companion::fixture {

struct TruePoint {
  double northing = 0, easting = 0, height = 0;
};

inline std::string packed_dms(double degrees) {
  degrees = std::fmod(degrees + 720.0, 360.0);
  long long hundredths = std::llround(degrees * 360000);
  const long long d = hundredths / 360000;
  hundredths -= d * 360000;
  const long long m = hundredths / 6000;
  hundredths -= m * 6000;
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%02lld%04lld", d, m, hundredths);
  return text;
}

class Field {
 public:
  std::map<std::string, TruePoint> truth;

  // A set-up, its circle turned by `orientation` degrees from grid north.
  void set_up(const std::string& station, double instrument_height, double orientation) {
    station_ = station;
    hi_ = instrument_height;
    orientation_ = orientation;
    end_record();
    raw_ += "2=" + station + " 3=" + number(instrument_height, 3) + " ";
    open_ = true;
  }
  // A sighting: an RO record (direction and zenith angle, the slope
  // distance too when `distance`, the direction alone unless `zenith`), or
  // an observation; `error_seconds` is added to the direction.
  void sight(const std::string& target, bool ro, bool distance = true, double error_seconds = 0,
             double target_height = 1.5, bool zenith = true) {
    const TruePoint& s = truth.at(station_);
    const TruePoint& t = truth.at(target);
    const double dn = t.northing - s.northing, de = t.easting - s.easting;
    const double d = std::hypot(dn, de);
    double bearing = std::atan2(de, dn) * 180 / std::numbers::pi;
    const double direction = bearing - orientation_ + error_seconds / 3600;
    const double rise = t.height - s.height - hi_ + target_height;
    const double zenith_angle = std::atan2(d, rise) * 180 / std::numbers::pi;
    const double slope = std::hypot(d, rise);
    raw_ += "5=" + target + " 4=" + (ro ? "10" : "1") + " 6=" + number(target_height, 3) + " " +
            (ro ? "21=" : "7=") + packed_dms(direction) + " ";
    if (distance || !ro)
      raw_ += "8=" + packed_dms(zenith_angle) + " 9=" + number(slope, 4) + " ";
    else if (zenith)
      raw_ += "8=" + packed_dms(zenith_angle) + " ";
    open_ = true;
    end_record();
  }
  // A detail point, which the network leaves out.
  void detail(const std::string& name) {
    end_record();
    raw_ += "5=" + name + " 4=21 6=1.5 7=10.0000 8=90.0000 9=12.3 \r\n";
  }
  std::string raw() const { return open_ ? raw_ + "\r\n" : raw_; }

  // Writes the raw file and an STN file of the `known` points.
  void write(const std::filesystem::path& raw_path, const std::filesystem::path& stn_path,
             const std::vector<std::string>& known) const {
    survey::testing::write_bytes(raw_path, raw());
    std::string stn;
    for (const std::string& k : known) {
      const TruePoint& p = truth.at(k);
      stn += stn_record_bytes({k, p.northing, p.easting, p.height});
    }
    survey::testing::write_bytes(stn_path, stn);
  }

 private:
  static std::string number(double x, int decimals) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    return text;
  }
  void end_record() {
    if (open_) raw_ += "\r\n";
    open_ = false;
  }
  std::string raw_;
  std::string station_;
  double hi_ = 0, orientation_ = 0;
  bool open_ = false;
};

}  // namespace survey::companion::fixture
