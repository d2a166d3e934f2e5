#include "common/job_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/support/test_tool.h"

namespace survey {
namespace {

std::string doubles(std::initializer_list<double> values) {
  std::string bytes;
  for (const double v : values) bytes += double_to_bytes(v);
  return bytes;
}

// The fields of a table lie one after another from byte 0 and fill the
// record exactly: no gap, no overlap, nothing past the end.
template <std::size_t N>
void expect_tiles(const std::array<RecordField, N>& fields, int length) {
  int next = 0;
  for (const RecordField& f : fields) {
    EXPECT_EQ(f.offset, next) << f.name;
    EXPECT_GT(f.width, 0) << f.name;
    next = f.offset + f.width;
  }
  EXPECT_EQ(next, length);
}

template <class Record, std::size_t N>
std::array<RecordField, N> spans(const std::array<FieldOf<Record>, N>& fields) {
  std::array<RecordField, N> at{};
  for (std::size_t i = 0; i < N; ++i) {
    at[i] = fields[i].at;
    // A number field is one double wide.
    if (fields[i].number) {
      EXPECT_EQ(at[i].width, kDoubleBytes) << at[i].name;
    }
  }
  return at;
}

TEST(JobFiles, EveryTableTilesItsRecord) {
  expect_tiles(spans(kDatFields), kDatRecordLength);
  expect_tiles(kCtlFields, kCtlRecordLength);
  expect_tiles(spans(kFrdFields), kFrdRecordLength);
  expect_tiles(spans(kNehFields), kNehRecordLength);
  expect_tiles(spans(kStnFields), kStnRecordLength);
}

TEST(JobFiles, DatRecordIsFiveDoublesInOrder) {
  const Observation o{123.453, 90.01, 25.5, 1.5, 123};
  const std::string bytes = encode(o);
  EXPECT_EQ(bytes, doubles({123.453, 90.01, 25.5, 1.5, 123}));
  const Observation back = decode<Observation>(bytes);
  EXPECT_EQ(back.horizontal_angle, 123.453);
  EXPECT_EQ(back.zenith_angle, 90.01);
  EXPECT_EQ(back.slope_distance, 25.5);
  EXPECT_EQ(back.target_height, 1.5);
  EXPECT_EQ(back.point_code, 123);
}

TEST(JobFiles, CtlRecordIsEightTextsOfTen) {
  ControlRecord c;
  EXPECT_EQ(encode(c), std::string(80, ' '));  // a fresh record is all blanks
  c.set(ControlRecord::station_name, "T1");
  c.set(ControlRecord::instrument_height, "1.55");
  c.set(ControlRecord::ro2_direction, "A DIRECTION TOO LONG");
  const std::string bytes = encode(c);
  EXPECT_EQ(bytes, "T1        1.55      " + std::string(50, ' ') + "A DIRECTIO");
  const ControlRecord back = decode<ControlRecord>(bytes);
  EXPECT_EQ(back.fields, c.fields);
}

TEST(JobFiles, FrdRecordFieldsHaveTheirWidths) {
  const FrdRecord r{"T1", "5000.123", "3000.5", "101.2", " 0.01230", "1", "14", "102.75"};
  const std::string bytes = encode(r);
  EXPECT_EQ(bytes,
            "T1        5000.123    3000.5      101.2      0.01230  1       14      102.75    ");
  const FrdRecord back = decode<FrdRecord>(bytes);
  EXPECT_EQ(back.station_name, "T1        ");
  EXPECT_EQ(back.station_northing, "5000.123    ");
  EXPECT_EQ(back.station_easting, "3000.5      ");
  EXPECT_EQ(back.station_height, "101.2     ");
  EXPECT_EQ(back.bearing_correction, " 0.01230  ");
  EXPECT_EQ(back.first_dat_record, "1       ");
  EXPECT_EQ(back.point_count, "14      ");
  EXPECT_EQ(back.pd, "102.75    ");
}

TEST(JobFiles, NehRecordIsNorthingEastingHeight) {
  const NehRecord r{-5000.25, 3000.5, 230101.5};
  const std::string bytes = encode(r);
  EXPECT_EQ(bytes, doubles({-5000.25, 3000.5, 230101.5}));
  const NehRecord back = decode<NehRecord>(bytes);
  EXPECT_EQ(back.stored_northing, -5000.25);
  EXPECT_EQ(back.stored_easting, 3000.5);
  EXPECT_EQ(back.stored_height, 230101.5);
}

TEST(JobFiles, StnRecordIsANameAndThreeDoubles) {
  const StationCoordinates s{"T1", 5000.25, 3000.5, 101.25};
  const std::string bytes = encode(s);
  EXPECT_EQ(bytes, "T1      " + doubles({5000.25, 3000.5, 101.25}));
  const StationCoordinates back = decode<StationCoordinates>(bytes);
  EXPECT_EQ(back.name, "T1      ");
  EXPECT_EQ(back.northing, 5000.25);
  EXPECT_EQ(back.easting, 3000.5);
  EXPECT_EQ(back.height, 101.25);
  // A name longer than the field is cut.
  EXPECT_EQ(encode(StationCoordinates{"STATION12", 0, 0, 0}).substr(0, 8), "STATION1");
}

// Damaged records: the bytes of a file that another program or a torn
// copy left behind decode to what they hold, without a stop.
TEST(JobFiles, DamagedRecordsDecodeToWhatTheBytesHold) {
  // Cut short by the end of the file: the missing bytes are zeros.
  const NehRecord cut = decode<NehRecord>(doubles({5000.0}) + std::string("\x01\x02", 2));
  EXPECT_EQ(cut.stored_northing, 5000.0);
  EXPECT_EQ(cut.stored_easting, bytes_to_double(std::string("\x01\x02", 2)));
  EXPECT_EQ(cut.stored_height, 0.0);
  const StationCoordinates empty = decode<StationCoordinates>("");
  EXPECT_EQ(empty.name, std::string(8, '\0'));
  EXPECT_EQ(empty.northing, 0.0);

  // Bits that make no finite number.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Observation odd = decode<Observation>(doubles({nan, inf, -inf, -0.0, 1e308}));
  EXPECT_TRUE(std::isnan(odd.horizontal_angle));
  EXPECT_EQ(odd.zenith_angle, inf);
  EXPECT_EQ(odd.slope_distance, -inf);
  EXPECT_TRUE(std::signbit(odd.target_height));
  EXPECT_EQ(odd.point_code, 1e308);

  // Text fields keep every byte, NULs and high bytes included.
  std::string ctl(80, '\xFF');
  ctl[3] = '\0';
  const ControlRecord c = decode<ControlRecord>(ctl);
  EXPECT_EQ(c[ControlRecord::station_name], std::string("\xFF\xFF\xFF\0\xFF\xFF\xFF\xFF\xFF\xFF", 10));
  EXPECT_EQ(c[ControlRecord::ro2_direction], std::string(10, '\xFF'));

  // A longer buffer: only the record's own bytes are read.
  const FrdRecord frd = decode<FrdRecord>(std::string(80, 'A') + "TRAILING");
  EXPECT_EQ(frd.pd, std::string(10, 'A'));
}

TEST(JobFiles, RecordsTravelWholeThroughTheFile) {
  testing::TempDir dir;
  RandomFile neh = RandomFile::open_path(dir.path() / "J.NEH", kNehRecordLength);
  write_record(neh, 2, NehRecord{1.0, 2.0, 3.0});
  EXPECT_EQ(testing::read_bytes(dir.path() / "J.NEH"),
            std::string(24, '\0') + doubles({1.0, 2.0, 3.0}));
  EXPECT_EQ(read_record<NehRecord>(neh, 2).stored_height, 3.0);
  EXPECT_EQ(read_record<NehRecord>(neh, 1).stored_northing, 0.0);  // a free record
  // A file opened with another record length takes no record of this type.
  RandomFile other = RandomFile::open_path(dir.path() / "J.DAT", 16);
  EXPECT_EQ(testing::error_of([&] { write_record(other, 1, NehRecord{}); }), err::kFieldOverflow);
}

}  // namespace
}  // namespace survey
