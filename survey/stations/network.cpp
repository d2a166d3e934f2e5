#include "survey/stations/network.h"

#include <cmath>
#include <set>

#include "common/angles.h"
#include "common/text.h"
#include "common/text_file.h"
#include "platform/tool_error.h"
#include "rawread/raw_records.h"
#include "survey/io/errors.h"
#include "survey/io/files.h"
#include "survey/stn/csv.h"

namespace survey::companion {

namespace fs = std::filesystem;

std::string point_name(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return upper_case(text);
}

double Sighting::horizontal_distance() const {
  return has_zenith ? std::fabs(slope_distance * std::sin(zenith)) : slope_distance;
}

namespace {

double radians(double packed_dms) {
  dms_to_radians(packed_dms);
  return packed_dms;
}

// The parser's events, with the record they came from at hand.
class SetUpCollector final : public RawRecordEvents {
 public:
  SetUpCollector(std::string file, std::vector<SetUp>& setups)
      : file_(std::move(file)), setups_(setups) {}

  void record(std::string_view text, long line) {
    record_ = text;
    line_ = line;
  }
  void station_started(const std::string& name) override {
    // Observations before the first "2=" belong to the first station, as
    // the raw reader counts them.
    if (!started_ && pending_) {
      setups_.back().station = point_name(name);
    } else {
      setups_.push_back(SetUp{point_name(name), instrument_height_, {}, where()});
    }
    started_ = true;
    pending_ = false;
  }
  void instrument_height_read(double height) override {
    // The raw reader's record keeps the height for the stations after it.
    instrument_height_ = height;
    current().instrument_height = height;
  }
  void ro_record(const CurrentObservation& c) override {
    if (!names_target()) return;
    Sighting s = sighting(c, true);
    if (find_item(record_, "8=") == 0) s.has_zenith = false;
    if (find_item(record_, "9=") == 0) s.slope_distance = 0;
    current().sightings.push_back(std::move(s));
  }
  void observation_record(const CurrentObservation& c) override {
    if (names_target()) current().sightings.push_back(sighting(c, false));
  }
  void end_of_data() override {}

 private:
  std::string where() const { return file_ + " line " + std::to_string(line_); }
  bool names_target() const {
    return find_item(record_, "5=") != 0 || find_item(record_, "62=") != 0;
  }
  SetUp& current() {
    if (!started_ && !pending_) {
      setups_.push_back(SetUp{"", instrument_height_, {}, where()});
      pending_ = true;
    }
    return setups_.back();
  }
  Sighting sighting(const CurrentObservation& c, bool reference) const {
    Sighting s;
    s.target = point_name(c.target_name);
    s.direction = radians(c.horizontal_angle);
    s.zenith = radians(c.zenith_angle);
    s.has_zenith = true;
    s.slope_distance = c.slope_distance;
    s.target_height = c.target_height;
    s.reference = reference;
    s.where = where();
    return s;
  }

  std::string file_;
  std::vector<SetUp>& setups_;
  std::string_view record_;
  long line_ = 0;
  double instrument_height_ = 0;
  bool started_ = false;  // a "2=" met in this file
  bool pending_ = false;  // observations before the first "2="
};

void read_raw_file(FileLayer& layer, const fs::path& path, std::vector<SetUp>& setups) {
  require_file(layer, path);
  const std::string name = path.filename().string();
  try {
    TextFile raw = TextFile::open_path(path, TextFile::Mode::input, layer.system);
    CurrentObservation current;
    SetUpCollector collector(name, setups);
    std::string record;
    long line = 0;
    while (!raw.at_end()) {
      raw.read_line(record);
      collector.record(record, ++line);
      if (!parse_raw_record(record, current, collector)) return;
    }
  } catch (const ToolError& e) {
    file_fault(e.number(), path, layer.system);
  }
}

}  // namespace

std::vector<SetUp> read_setups(FileLayer& layer, const std::vector<fs::path>& raw_files,
                               const std::vector<KnownPoint>& known) {
  std::vector<SetUp> setups;
  for (const fs::path& path : raw_files) read_raw_file(layer, path, setups);
  std::set<std::string> names;
  for (const KnownPoint& k : known) names.insert(k.name);
  for (const SetUp& s : setups) names.insert(s.station);
  for (SetUp& s : setups) {
    std::erase_if(s.sightings, [&](const Sighting& x) {
      return x.target.empty() || x.target == s.station ||
             (!x.reference && names.count(x.target) == 0);
    });
  }
  std::erase_if(setups, [](const SetUp& s) { return s.station.empty(); });
  return setups;
}

std::vector<KnownPoint> read_known_points(FileLayer& layer, const fs::path& stn) {
  const std::string bytes = read_file(layer, stn);
  std::vector<KnownPoint> known;
  for (const StationCoordinates& s : stn_records(bytes))
    known.push_back({point_name(s.name), s.northing, s.easting, s.height});
  return known;
}

}  // namespace survey::companion
