#include "reduce/reduction.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "common/angles.h"
#include "common/code_table.h"
#include "common/geometry.h"
#include "common/number_text.h"
#include "common/text.h"

namespace survey {

Station station_from_frd(const FrdRecord& record) {
  Station s;
  s.station_name = record.station_name;
  s.station_northing = number_value(record.station_northing);
  s.station_easting = number_value(record.station_easting);
  s.station_height = number_value(record.station_height);
  s.bearing_correction = number_value(record.bearing_correction);
  s.first_dat_record = number_value(record.first_dat_record);
  s.point_count = number_value(record.point_count);
  s.pd = number_value(record.pd);
  s.instrument_height = static_cast<double>(static_cast<long double>(s.pd) - s.station_height);
  return s;
}

namespace {

// The bearing correction of a station goes through radians at each of its
// observations and is kept as the round trip gives it back; after a step or
// two the round trip returns the very value it was given. The last
// conversion is held, so that a correction met again is taken from it
// instead of being converted again: the same digits, two conversions fewer
// for each point.
class CorrectionRoundTrip {
 public:
  // correction: packed DMS in, its round trip out; returns the radians.
  double to_radians(double& correction) {
    // Compared bit for bit: -0 is not taken for 0, and a NaN, which equals
    // nothing, still meets its own conversion again.
    const auto bits = std::bit_cast<std::uint64_t>(correction);
    if (!held_ || bits != dms_bits_) {
      double angle = correction;
      dms_to_radians(angle);
      radians_ = angle;
      radians_to_dms(angle);
      back_ = angle;
      dms_bits_ = bits;
      held_ = true;
    }
    correction = back_;
    return radians_;
  }

 private:
  bool held_ = false;
  std::uint64_t dms_bits_ = 0;
  double radians_ = 0;
  double back_ = 0;
};

// reduce_observation with the correction's last round trip at hand. The
// grid bearing is the sum add_bearings forms; the horizontal angle's own
// round trip back to packed DMS is not made, as nothing reads it.
void reduce_with(Station& station, CorrectionRoundTrip& correction, const Observation& observation,
                 ReducedPoint& point) {
  double horizontal = observation.horizontal_angle;
  dms_to_radians(horizontal);
  double bearing =
      bearing_sum_radians(horizontal, correction.to_radians(station.bearing_correction));
  radians_to_dms(bearing);
  // The rise from the instrument axis to the ground point, and the
  // horizontal distance.
  double rise = observation.zenith_angle;
  double horizontal_distance = observation.slope_distance;
  reduce_slope_distance(rise, horizontal_distance, observation.target_height);
  double easting = bearing;
  double northing = horizontal_distance;
  offset_point(station.station_easting, station.station_northing, easting, northing);
  point.northing = northing;
  point.easting = easting;
  // pd already holds the instrument height; the mark's height is not used.
  point.height = static_cast<double>(static_cast<long double>(rise) + station.pd);
}

}  // namespace

void reduce_observation(Station& station, const Observation& observation, ReducedPoint& point) {
  CorrectionRoundTrip correction;
  reduce_with(station, correction, observation, point);
}

StationRecords station_records(const Station& station, std::uint64_t dat_records) {
  StationRecords r;
  r.wanted = std::max(0LL, whole_number(station.point_count));
  const long long first = whole_number(station.first_dat_record);
  r.present = std::clamp(static_cast<long long>(dat_records) - first + 1, 0LL, r.wanted);
  return r;
}

bool on_positive_grid(const ReducedPoint& point) { return point.northing > 0 && point.easting > 0; }

void decode_point_code(double point_code, LineState& line, const CodeTable& table,
                       ReducedPoint& point) {
  double code = point_code;
  double flag = 0, tens = 0, units = 0;
  split_code_digits(code, flag, tens, units);
  // A closing point (units 0) takes the code of the point before it, the
  // code of the line it closes.
  if (line.line_open && units == 0) code = line.previous_code;
  code_table_entry(table, code, point.description);
  line.previous_code = code;
  point.code = code;
  point.marker = LineMarker::none;
  if (!line.line_open) {
    if (units > 0 && tens < 9) {
      point.marker = LineMarker::line_start;
      line.line_open = true;
    }
  } else if (units == 0) {
    point.marker = LineMarker::line_end;
    line.line_open = false;
  }
  point.special = flag == 1;
}

StationRecords reduce_station_points(Station& station, RandomFile& dat, LineState& line,
                                     const CodeTable& table, const PointSink& each) {
  const StationRecords records = station_records(station, dat.record_count());
  double dat_record = station.first_dat_record;
  CorrectionRoundTrip correction;
  for (long long k = 0; k < records.present; ++k, dat_record += 1) {
    const Observation observation = read_record<Observation>(dat, dat_record);
    ReducedPoint point;
    reduce_with(station, correction, observation, point);
    const bool stored = on_positive_grid(point);
    if (stored) decode_point_code(observation.point_code, line, table, point);
    each(dat_record, point, stored);
  }
  return records;
}

}  // namespace survey
