// The record layouts of a job: B.DAT, B.CTL and B.FRD, written by the raw
// reader and read by the reduction, and the NEH coordinate file, written by
// the reduction and read by the export, and the STN file of known points.
// All are files of fixed-length records with no header (see random_file.h):
// doubles as 8 little-endian bytes, texts left-justified and blank-padded,
// cut on the right (record_fields.h).
//
// Each record type has one table of named fields, and encode/decode turn a
// record struct into its bytes and back without touching a file;
// read_record/write_record move one whole record through a RandomFile.
// Decoding takes a record cut short by the end of a file as padded with
// zero bytes; any bytes decode (a damaged double is whatever number, NaN or
// infinity its bits make; a text field keeps its bytes as they are).
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/random_file.h"
#include "common/record_fields.h"

namespace survey {

// One field of a record type's table: where it lies and how it moves
// between the record's bytes and the member of the record struct it holds,
// a text (blank-padded to the width) or a double (8 bytes).
template <class Record>
struct FieldOf {
  RecordField at;
  bool number;
  // Into the bytes of a whole record, which the field lies inside.
  void (*put)(char* record, const RecordField& at, const Record& r);
  void (*get)(std::string_view bytes, const RecordField& at, Record& r);
};

namespace field_detail {
template <auto Member>
struct MemberOf;
template <class R, class T, T R::*M>
struct MemberOf<M> {
  using Record = R;
  using Type = T;
};

template <auto Member>
void put(char* record, const RecordField& at, const typename MemberOf<Member>::Record& r) {
  if constexpr (std::is_same_v<typename MemberOf<Member>::Type, double>)
    store_double(record + at.offset, r.*Member);
  else
    store_text(record + at.offset, at.width, r.*Member);
}

template <auto Member>
void get(std::string_view bytes, const RecordField& at, typename MemberOf<Member>::Record& r) {
  if constexpr (std::is_same_v<typename MemberOf<Member>::Type, double>)
    r.*Member = get_double(bytes, at.offset);
  else
    r.*Member = get_text(bytes, at);
}
}  // namespace field_detail

// The table row of a member: field<&Observation::zenith_angle>("zenith
// angle", 8, 8).
template <auto Member>
constexpr FieldOf<typename field_detail::MemberOf<Member>::Record> field(std::string_view name,
                                                                         int offset, int width) {
  return {{name, offset, width},
          std::is_same_v<typename field_detail::MemberOf<Member>::Type, double>,
          &field_detail::put<Member>,
          &field_detail::get<Member>};
}

// The table and the record length of a record type: one for each record
// type below but CTL, whose fields are an array.
template <class Record>
struct RecordTable;

// Whether every field of a table lies inside the record: the tables are
// checked when the program is compiled, so a record's bytes are made
// without a check of each field.
constexpr bool lies_inside(const RecordField& f, int length) {
  return f.offset >= 0 && f.width >= 0 && f.offset <= length - f.width;
}
template <class Record, std::size_t N>
constexpr bool fields_lie_inside(const std::array<FieldOf<Record>, N>& fields, int length) {
  return std::all_of(fields.begin(), fields.end(),
                     [length](const FieldOf<Record>& f) { return lies_inside(f.at, length); });
}

// Field I of the table, put with a call the compiler sees.
template <class Record, std::size_t I>
[[gnu::always_inline]] inline void put_field(const Record& r, char* bytes) {
  constexpr FieldOf<Record> f = RecordTable<Record>::fields[I];
  f.put(bytes, f.at, r);
}
template <class Record, std::size_t... I>
[[gnu::always_inline]] inline void put_fields(const Record& r, char* bytes,
                                              std::index_sequence<I...>) {
  (put_field<Record, I>(r, bytes), ...);
}

template <class Record, std::size_t N>
Record decode_fields(std::string_view bytes, const std::array<FieldOf<Record>, N>& fields,
                     int length) {
  const std::string padded =
      bytes.size() < static_cast<std::size_t>(length) ? whole_record(bytes, length) : std::string();
  const std::string_view whole = padded.empty() ? bytes : padded;
  Record r;
  for (const FieldOf<Record>& f : fields) f.get(whole, f.at, r);
  return r;
}

// The bytes of a record (made at `bytes`, which has room for the record, in
// `bytes`, or returned), and the record of some bytes. Inlined into the
// record's write, the fields are stored straight from registers and the
// zero fill they cover is dropped.
template <class Record>
[[gnu::always_inline]] inline void encode_to(const Record& r, char* bytes) {
  using Table = RecordTable<Record>;
  static_assert(fields_lie_inside(Table::fields, Table::length), "a field outside its record");
  std::fill_n(bytes, Table::length, '\0');
  put_fields(r, bytes, std::make_index_sequence<Table::fields.size()>());
}
template <class Record>
void encode_into(const Record& r, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(RecordTable<Record>::length));
  encode_to(r, bytes.data());
}
template <class Record>
std::string encode(const Record& r) {
  std::string bytes;
  encode_into(r, bytes);
  return bytes;
}
template <class Record>
Record decode(std::string_view bytes) {
  return decode_fields(bytes, RecordTable<Record>::fields, RecordTable<Record>::length);
}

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

constexpr std::array<FieldOf<Observation>, 5> kDatFields{{
    field<&Observation::horizontal_angle>("horizontal angle", 0, 8),
    field<&Observation::zenith_angle>("zenith angle", 8, 8),
    field<&Observation::slope_distance>("slope distance", 16, 8),
    field<&Observation::target_height>("target height", 24, 8),
    field<&Observation::point_code>("point code", 32, 8),
}};

template <>
struct RecordTable<Observation> {
  static constexpr const auto& fields = kDatFields;
  static constexpr int length = kDatRecordLength;
};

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
    std::string& field = fields[f];
    field.assign(text.substr(0, kCtlFieldWidth));
    field.resize(kCtlFieldWidth, ' ');
  }
};

// In the order of ControlRecord::Field.
constexpr std::array<RecordField, ControlRecord::kFieldCount> kCtlFields{{
    {"station name", 0, 10},
    {"instrument height", 10, 10},
    {"first DAT record", 20, 10},
    {"point count", 30, 10},
    {"RO1 name", 40, 10},
    {"RO1 direction", 50, 10},
    {"RO2 name", 60, 10},
    {"RO2 direction", 70, 10},
}};

inline void encode_to(const ControlRecord& c, char* bytes) {
  static_assert(std::all_of(kCtlFields.begin(), kCtlFields.end(),
                            [](const RecordField& f) { return lies_inside(f, kCtlRecordLength); }),
                "a field outside its record");
  for (int f = 0; f < ControlRecord::kFieldCount; ++f)
    store_text(bytes + kCtlFields[f].offset, kCtlFields[f].width, c.fields[f]);
}
inline void encode_into(const ControlRecord& c, std::string& bytes) {
  bytes.resize(kCtlRecordLength);
  encode_to(c, bytes.data());
}
inline std::string encode(const ControlRecord& c) {
  std::string bytes;
  encode_into(c, bytes);
  return bytes;
}
template <>
inline ControlRecord decode<ControlRecord>(std::string_view bytes) {
  // A record cut short is padded; a whole one is read where it lies.
  const std::string padded =
      bytes.size() < kCtlRecordLength ? whole_record(bytes, kCtlRecordLength) : std::string();
  const std::string_view whole = padded.empty() ? bytes : padded;
  ControlRecord c;
  for (int f = 0; f < ControlRecord::kFieldCount; ++f) {
    const RecordField& at = kCtlFields[f];
    c.fields[f].assign(whole.substr(static_cast<std::size_t>(at.offset),
                                    static_cast<std::size_t>(at.width)));
  }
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

constexpr std::array<FieldOf<FrdRecord>, 8> kFrdFields{{
    field<&FrdRecord::station_name>("station name", 0, 10),
    field<&FrdRecord::station_northing>("northing", 10, 12),
    field<&FrdRecord::station_easting>("easting", 22, 12),
    field<&FrdRecord::station_height>("height", 34, 10),
    field<&FrdRecord::bearing_correction>("bearing correction", 44, 10),
    field<&FrdRecord::first_dat_record>("first DAT record", 54, 8),
    field<&FrdRecord::point_count>("point count", 62, 8),
    field<&FrdRecord::pd>("pd", 70, 10),
}};

template <>
struct RecordTable<FrdRecord> {
  static constexpr const auto& fields = kFrdFields;
  static constexpr int length = kFrdRecordLength;
};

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

constexpr std::array<FieldOf<NehRecord>, 3> kNehFields{{
    field<&NehRecord::stored_northing>("stored northing", 0, 8),
    field<&NehRecord::stored_easting>("stored easting", 8, 8),
    field<&NehRecord::stored_height>("stored height", 16, 8),
}};

template <>
struct RecordTable<NehRecord> {
  static constexpr const auto& fields = kNehFields;
  static constexpr int length = kNehRecordLength;
};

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

constexpr std::array<FieldOf<StationCoordinates>, 4> kStnFields{{
    field<&StationCoordinates::name>("name", 0, kStnNameWidth),
    field<&StationCoordinates::northing>("northing", 8, 8),
    field<&StationCoordinates::easting>("easting", 16, 8),
    field<&StationCoordinates::height>("height", 24, 8),
}};

template <>
struct RecordTable<StationCoordinates> {
  static constexpr const auto& fields = kStnFields;
  static constexpr int length = kStnRecordLength;
};

// An STN file's bytes as records and back, for the tools that take the
// file whole (the companion's listing and plan); the raw reader reads the
// same records one at a time through read_record.
inline std::string stn_record_bytes(const StationCoordinates& station) { return encode(station); }
// A trailing part-record (a write cut short) is no point: left out of
// stn_records, and stn_part_record_bytes says how long it is.
inline std::vector<StationCoordinates> stn_records(std::string_view bytes) {
  std::vector<StationCoordinates> stations;
  for (std::size_t at = 0; at + kStnRecordLength <= bytes.size(); at += kStnRecordLength)
    stations.push_back(decode<StationCoordinates>(bytes.substr(at, kStnRecordLength)));
  return stations;
}
inline std::size_t stn_part_record_bytes(std::string_view bytes) {
  return bytes.size() % kStnRecordLength;
}

// Whole records through a record file.
template <class Record>
inline constexpr int kRecordLength = RecordTable<Record>::length;
template <>
inline constexpr int kRecordLength<ControlRecord> = kCtlRecordLength;

template <class Record>
[[gnu::always_inline]] inline void write_record(RandomFile& file, double record, const Record& r) {
  // The bytes are made on the stack and go out at once, from the caller's
  // own code (see RandomFile::write).
  std::array<char, kRecordLength<Record>> bytes;
  encode_to(r, bytes.data());
  file.write(record, std::string_view(bytes.data(), bytes.size()));
}
template <class Record>
Record read_record(RandomFile& file, double record) {
  return decode<Record>(file.read(record));
}

}  // namespace survey
