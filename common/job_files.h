// The record layouts of a job: B.DAT, B.CTL and B.FRD, written by the raw
// reader and read by the reduction, and the NEH coordinate file, written by
// the reduction and read by the export. All are files of fixed-length
// records with no header (see random_file.h): doubles as 8 little-endian
// bytes, texts left-justified and blank-padded, cut on the right.
#pragma once

#include <array>
#include <string>

#include "common/random_file.h"

namespace survey {

// DAT: one observation per 40-byte record, five doubles: horizontal
// direction and zenith angle (packed DMS), slope distance, target height,
// point code. The record number is the point number of the observation.
constexpr int kDatRecordLength = 40;

struct Observation {
  double horizontal_angle = 0;
  double zenith_angle = 0;
  double slope_distance = 0;
  double target_height = 0;
  double point_code = 0;
};

inline void write_observation(RandomFile& dat, double record, const Observation& o) {
  dat.put_double(0, o.horizontal_angle);
  dat.put_double(8, o.zenith_angle);
  dat.put_double(16, o.slope_distance);
  dat.put_double(24, o.target_height);
  dat.put_double(32, o.point_code);
  dat.write(record);
}

inline Observation read_observation(RandomFile& dat, double record) {
  dat.read(record);
  return {dat.get_double(0), dat.get_double(8), dat.get_double(16), dat.get_double(24),
          dat.get_double(32)};
}

// CTL: one station per 80-byte record, eight text fields of 10 characters:
// station name, instrument height, first DAT record, point count (numbers
// in number_text form), then name and observed direction (format_dms_text
// form) of the first and of the second reference object.
constexpr int kCtlRecordLength = 80;
constexpr int kCtlFieldWidth = 10;

struct ControlRecord {
  enum Field {
    station_name,
    instrument_height,
    first_dat_record,
    point_count,
    ro1_name,
    ro1_direction,
    ro2_name,
    ro2_direction,
    kFieldCount
  };
  // Each field exactly 10 characters; a fresh record is all blanks.
  std::array<std::string, kFieldCount> fields{};

  ControlRecord() { fields.fill(std::string(kCtlFieldWidth, ' ')); }
  const std::string& operator[](Field f) const { return fields[f]; }
  // Puts a text into a field: cut to 10 characters or padded with blanks.
  void set(Field f, std::string_view text) {
    std::string value(text.substr(0, kCtlFieldWidth));
    value.resize(kCtlFieldWidth, ' ');
    fields[f] = value;
  }
};

inline void write_control_record(RandomFile& ctl, double record, const ControlRecord& c) {
  for (int f = 0; f < ControlRecord::kFieldCount; ++f)
    ctl.put_text(f * kCtlFieldWidth, kCtlFieldWidth, c.fields[f]);
  ctl.write(record);
}

inline ControlRecord read_control_record(RandomFile& ctl, double record) {
  ctl.read(record);
  ControlRecord c;
  for (int f = 0; f < ControlRecord::kFieldCount; ++f)
    c.fields[f] = ctl.get_text(f * kCtlFieldWidth, kCtlFieldWidth);
  return c;
}

// FRD: one station per 80-byte record, the CTL record's station turned into
// what the reduction needs, eight text fields of these widths: station name
// (10), northing (12), easting (12), height of the mark (10), bearing
// correction (10, format_dms_text form), first DAT record (8), point count
// (8), height of the instrument axis "pd" (10). Numbers in number_text form.
constexpr int kFrdRecordLength = 80;

struct FrdRecord {
  std::string station_name;
  std::string station_northing;
  std::string station_easting;
  std::string station_height;
  std::string bearing_correction;
  std::string first_dat_record;
  std::string point_count;
  std::string pd;
};

namespace frd_layout {
struct FieldSpan {
  int offset;
  int width;
};
constexpr FieldSpan kStationName{0, 10}, kNorthing{10, 12}, kEasting{22, 12}, kHeight{34, 10},
    kBearingCorrection{44, 10}, kFirstDatRecord{54, 8}, kPointCount{62, 8}, kPd{70, 10};
}  // namespace frd_layout

inline void write_frd_record(RandomFile& frd, double record, const FrdRecord& r) {
  using namespace frd_layout;
  frd.put_text(kStationName.offset, kStationName.width, r.station_name);
  frd.put_text(kNorthing.offset, kNorthing.width, r.station_northing);
  frd.put_text(kEasting.offset, kEasting.width, r.station_easting);
  frd.put_text(kHeight.offset, kHeight.width, r.station_height);
  frd.put_text(kBearingCorrection.offset, kBearingCorrection.width, r.bearing_correction);
  frd.put_text(kFirstDatRecord.offset, kFirstDatRecord.width, r.first_dat_record);
  frd.put_text(kPointCount.offset, kPointCount.width, r.point_count);
  frd.put_text(kPd.offset, kPd.width, r.pd);
  frd.write(record);
}

inline FrdRecord read_frd_record(RandomFile& frd, double record) {
  using namespace frd_layout;
  frd.read(record);
  return {frd.get_text(kStationName.offset, kStationName.width),
          frd.get_text(kNorthing.offset, kNorthing.width),
          frd.get_text(kEasting.offset, kEasting.width),
          frd.get_text(kHeight.offset, kHeight.width),
          frd.get_text(kBearingCorrection.offset, kBearingCorrection.width),
          frd.get_text(kFirstDatRecord.offset, kFirstDatRecord.width),
          frd.get_text(kPointCount.offset, kPointCount.width),
          frd.get_text(kPd.offset, kPd.width)};
}

// NEH: one point per 24-byte record, three doubles: stored northing
// (negative when the point starts or ends a line; 0 only in a free record),
// stored easting (negative for a special point) and stored height (the true
// height with the two-digit code packed in: h + 10000 code for h >= 0,
// h - 10000 code for h < 0). Record n holds point number n.
constexpr int kNehRecordLength = 24;

struct NehRecord {
  double stored_northing = 0;
  double stored_easting = 0;
  double stored_height = 0;
};

inline void write_neh_record(RandomFile& neh, double record, const NehRecord& r) {
  neh.put_double(0, r.stored_northing);
  neh.put_double(8, r.stored_easting);
  neh.put_double(16, r.stored_height);
  neh.write(record);
}

inline NehRecord read_neh_record(RandomFile& neh, double record) {
  neh.read(record);
  return {neh.get_double(0), neh.get_double(8), neh.get_double(16)};
}

// STN: the known points, 32-byte records made outside the suite: name (8
// characters, blank-padded), northing, easting, height (doubles).
constexpr int kStnRecordLength = 32;
constexpr int kStnNameWidth = 8;

struct StationCoordinates {
  std::string name;  // 8 characters
  double northing = 0;
  double easting = 0;
  double height = 0;
};

inline void write_station_coordinates(RandomFile& stn, double record, const StationCoordinates& s) {
  stn.put_text(0, kStnNameWidth, s.name);
  stn.put_double(8, s.northing);
  stn.put_double(16, s.easting);
  stn.put_double(24, s.height);
  stn.write(record);
}

inline StationCoordinates read_station_coordinates(RandomFile& stn, double record) {
  stn.read(record);
  return {stn.get_text(0, kStnNameWidth), stn.get_double(8), stn.get_double(16),
          stn.get_double(24)};
}

}  // namespace survey
