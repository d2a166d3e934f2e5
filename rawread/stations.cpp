#include "rawread/stations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/angles.h"
#include "common/geometry.h"
#include "common/number_text.h"
#include "common/text.h"
#include "platform/cp437.h"

namespace survey {

namespace {

using Field = ControlRecord::Field;

std::string dms_text(double angle) {
  std::string text;
  format_dms_text(angle, text);
  return text;
}

// The difference of two directions, a - b, through radians as
// subtract_angles forms it, then brought into (-180, +180] degrees: a
// direction just past north against one just before it is a few seconds
// apart, not almost a full turn.
double direction_difference(double a, double b) {
  dms_to_radians(a);
  dms_to_radians(b);
  double t = a - b;
  if (t > half_turn()) {
    t = static_cast<double>(t - full_turn());
  } else if (t <= -half_turn()) {
    t = static_cast<double>(t + full_turn());
  }
  radians_to_dms(t);
  return t;
}

// A name the STN file does not give (or gives with northing or easting 0)
// is asked for: the bell, the name as stored in its 10-character field,
// " Not Found", then its coordinates. A coordinate that is no number at all
// (NaN or infinite bytes in a damaged STN record) counts as not given: it
// would otherwise go into the FRD file as " NAN", which the reduction reads
// as 0, and every point of the station would be reduced from N 0, E 0.
void ask_when_not_found(Tool& tool, const std::string& name, double& northing, double& easting,
                        double* height) {
  if (northing != 0 && easting != 0 && std::isfinite(northing) && std::isfinite(easting)) return;
  Console& console = tool.console;
  console.print_line("");
  console.bell();
  console.print_line(name + " Not Found");
  // A coordinate of 0 is what the STN file says for "not found": it is
  // never a point's coordinate, so neither an empty answer nor 0 is taken.
  // An empty height is 0, a survey without heights.
  northing = prompt_number(tool, {"N=", "5040.5", std::nullopt, true});
  easting = prompt_number(tool, {"E=", "2150.25", std::nullopt, true});
  if (height != nullptr) *height = prompt_number(tool, {"H=", "50.9", 0.0});
}

FrdRecord frd_record_of(const ControlRecord& c, const StationPoints& p, double bearing_correction) {
  // The height of the instrument axis: the mark's height plus the
  // instrument height.
  const double pd = static_cast<double>(static_cast<long double>(p.station_height) +
                                        number_value(c[Field::instrument_height]));
  return {c[Field::station_name],         number_text(p.station_northing),
          number_text(p.station_easting), number_text(p.station_height),
          dms_text(bearing_correction),   c[Field::first_dat_record],
          c[Field::point_count],          number_text(pd)};
}

}  // namespace

void JobFileWriter::station(double ctl_record, const ControlRecord& control) {
  write_record(ctl_, ctl_record, control);
}

void ObservationRecorder::station_started(const std::string& name) {
  if (run_.stations_started > 0) close_station();
  control_.set(Field::station_name, name);
  run_.stations_started += 1;
  if (listing_ != nullptr) {
    station_line(name, line_);
    listing_->line(line_);
  }
}

void ObservationRecorder::instrument_height_read(double height) {
  control_.set(Field::instrument_height, number_text(height));
  if (listing_ != nullptr) {
    instrument_height_line(height, line_);
    listing_->line(line_);
  }
}

void ObservationRecorder::ro_record(const CurrentObservation& current) {
  // The first sighting of a station (or the first after an observation)
  // names its RO in both slots; the next replaces the second slot only.
  const std::string direction = dms_text(current.horizontal_angle);
  if (!run_.ro1_taken) {
    control_.set(Field::ro1_name, current.target_name);
    control_.set(Field::ro1_direction, direction);
  }
  control_.set(Field::ro2_name, current.target_name);
  control_.set(Field::ro2_direction, direction);
  run_.ro1_taken = !run_.ro1_taken;
  if (listing_ != nullptr) {
    ro_line(current, line_);
    listing_->line(line_);
  }
}

void ObservationRecorder::observation_record(const CurrentObservation& current) {
  run_.ro1_taken = false;
  if (listing_ != nullptr) list_heading_when_due(*listing_, run_.heading_counter);
  // The job's own files are called directly, not through the writer's
  // interface, so that the record's write is inlined here (see
  // RandomFile::write).
  if (files_) {
    files_->observation(run_.next_dat_record, current);
  } else {
    writer_.observation(run_.next_dat_record, current.observation());
  }
  if (listing_ != nullptr) {
    // Written straight into the screen's collected text (or the printer's
    // line), not formed elsewhere first.
    const double record = run_.next_dat_record;
    listing_->line_written(
        table_line_room_,
        [record, &current](char* out) { return write_table_line(out, record, current); },
        LineText::printable_ascii);
  }
  run_.next_dat_record += 1;
  run_.station_end_record = run_.next_dat_record;
}

void ObservationRecorder::end_of_data() { close_station(); }

void ObservationRecorder::close_station() {
  control_.set(Field::point_count,
               number_text(run_.station_end_record - run_.station_first_record));
  control_.set(Field::first_dat_record, number_text(run_.station_first_record));
  writer_.station(run_.next_ctl_record, control_);
  run_.station_first_record = run_.station_end_record;
  run_.next_ctl_record += 1;
}

namespace {

char upper(char c) { return static_cast<char>(cp437_upper(static_cast<std::uint8_t>(c))); }

// Whether two names are the same without regard to case.
bool same_upper_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace

// The upper-cased first 8 characters of a name of at least 8.
StationIndex::Key StationIndex::key_of(std::string_view name) {
  char bytes[kStnNameWidth];
  std::transform(name.begin(), name.begin() + kStnNameWidth, bytes, upper);
  Key key;
  std::memcpy(&key, bytes, sizeof key);
  return key;
}

StationIndex::StationIndex(RandomFile& stn) {
  const auto records = stn.record_count();
  points_.reserve(static_cast<std::size_t>(records));
  for (std::uint64_t j = 1; j <= records; ++j) {
    const StationCoordinates s = read_record<StationCoordinates>(stn, static_cast<double>(j));
    points_.push_back(Point{key_of(s.name), s.northing, s.easting, s.height});
  }
  // Of the records of one name the last in the file is the one that counts:
  // sorted stably by name, the last of each run of equal names is kept.
  std::stable_sort(points_.begin(), points_.end(),
                   [](const Point& a, const Point& b) { return a.key < b.key; });
  auto kept = points_.begin();
  for (auto it = points_.begin(); it != points_.end(); ++it) {
    const auto next = std::next(it);
    if (next != points_.end() && next->key == it->key) continue;
    if (kept != it) *kept = *it;
    ++kept;
  }
  points_.erase(kept, points_.end());
  points_.shrink_to_fit();
}

const StationIndex::Point* StationIndex::find(std::string_view ctl_name) const {
  // An STN name matches a CTL name of its 8 characters and two blanks.
  if (ctl_name.size() != kStnNameWidth + 2 || ctl_name.substr(kStnNameWidth) != "  ")
    return nullptr;
  const Key key = key_of(ctl_name);
  const auto it = std::lower_bound(points_.begin(), points_.end(), key,
                                   [](const Point& p, const Key& k) { return p.key < k; });
  return it != points_.end() && it->key == key ? &*it : nullptr;
}

StationPoints StationIndex::lookup(const ControlRecord& control) const {
  const std::string& station = control[Field::station_name];
  StationPoints p;
  const Point* s = find(station);
  if (s != nullptr) {
    p.station_northing = s->northing;
    p.station_easting = s->easting;
    p.station_height = s->height;
  }
  // Each RO slot on its own, so that an STN file holding the second RO
  // before the first still gives each RO its own point. The records naming
  // the station give the station only: an RO of the station's own name is
  // never found.
  const auto same_name = [&](const std::string& ro) { return same_upper_case(ro, station); };
  if (!same_name(control[Field::ro1_name])) {
    if (const Point* r = find(control[Field::ro1_name])) {
      p.ro1_northing = r->northing;
      p.ro1_easting = r->easting;
    }
  }
  if (!same_name(control[Field::ro2_name])) {
    if (const Point* r = find(control[Field::ro2_name])) {
      p.ro2_northing = r->northing;
      p.ro2_easting = r->easting;
    }
  }
  return p;
}

Orientation orient_on_ros(StationPoints p, const ControlRecord& control) {
  Orientation o;
  // join_points leaves the bearing from the station in the RO's easting.
  join_points(p.station_easting, p.station_northing, p.ro1_easting, p.ro1_northing);
  double bearing_to_ro1 = p.ro1_easting;
  double ro1_direction = number_value(control[Field::ro1_direction]);
  subtract_bearings(bearing_to_ro1, ro1_direction, o.bearing_correction);

  // ... and the distance to the RO in its northing.
  join_points(p.station_easting, p.station_northing, p.ro2_easting, p.ro2_northing);
  const double bearing_to_ro2 = p.ro2_easting;
  o.ro2_distance = p.ro2_northing;
  double ro2_direction = number_value(control[Field::ro2_direction]);
  // add_bearings rewrites the correction too (the round trip through
  // radians); that rewritten value is the one reported and stored.
  double corrected_ro2_direction = 0;
  add_bearings(o.bearing_correction, ro2_direction, corrected_ro2_direction);
  o.ro_difference = direction_difference(corrected_ro2_direction, bearing_to_ro2);
  return o;
}

std::string report_line(double station, const Orientation& o) {
  // 10000 times the packed difference: its minutes and seconds digits read
  // as one number, the seconds for a difference below one minute.
  const double seconds = static_cast<double>(10000.0L * o.ro_difference);
  return format_using("STN ###:   RO Diff = ###.# sec   BRG Correction = ###.#####",
                      {station, seconds, o.bearing_correction});
}

void orient_stations(Tool& tool, bool printer_on, RandomFile& ctl, RandomFile& stn,
                     RandomFile& frd) {
  const StationIndex index(stn);
  const auto stations = ctl.record_count();
  for (std::uint64_t k = 1; k <= stations; ++k) {
    const double record = static_cast<double>(k);
    const ControlRecord c = read_record<ControlRecord>(ctl, record);
    StationPoints p = index.lookup(c);
    ask_when_not_found(tool, c[Field::station_name], p.station_northing, p.station_easting,
                       &p.station_height);
    ask_when_not_found(tool, c[Field::ro1_name], p.ro1_northing, p.ro1_easting, nullptr);
    ask_when_not_found(tool, c[Field::ro2_name], p.ro2_northing, p.ro2_easting, nullptr);

    const Orientation o = orient_on_ros(p, c);
    const std::string report = report_line(record, o);
    tool.console.print_line(report);
    if (printer_on) tool.printer.print_line(report);
    write_record(frd, record, frd_record_of(c, p, o.bearing_correction));
  }
}

}  // namespace survey
