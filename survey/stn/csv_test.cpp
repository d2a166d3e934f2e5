#include "survey/stn/csv.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "tests/support/test_tool.h"

namespace survey::companion {
namespace {

TEST(StnCsv, HeaderIsOptionalAndBlankLinesSkipped) {
  const auto with_header = parse_station_csv("name,northing,easting,height\nSTN1,1000,2000,10.5\n");
  const auto without = parse_station_csv("\nSTN1, 1000 ,2000,10.5\r\n\n");
  for (const auto& list : {with_header, without}) {
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "STN1");
    EXPECT_EQ(list[0].northing, 1000);
    EXPECT_EQ(list[0].easting, 2000);
    EXPECT_EQ(list[0].height, 10.5);
  }
}

TEST(StnCsv, BadLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* csv;
    const char* message;
  };
  const Case cases[] = {
      {"LONGNAME9,1,2,3\n", "line 1: name \"LONGNAME9\" is longer than 8 characters"},
      {"A,1,2,3\nB,1,x,3\n", "line 2: northing, easting and height must be decimal numbers"},
      {"A,1,2\n", "line 1: expected name,northing,easting,height, found 3 fields"},
      {"A,1,2,3\n,1,2,3\n", "line 2: the point has no name"},
  };
  for (const Case& c : cases) {
    try {
      parse_station_csv(c.csv);
      ADD_FAILURE() << "accepted " << c.csv;
    } catch (const CsvError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(StnCsv, RecordRoundTripKeepsEveryBit) {
  const std::vector<StationCoordinates> points = {
      {"STN1", 5123456.789012345, 512345.6789, 101.25},
      {"RO2", 0.1 + 0.2, 1.0 / 3.0, -0.0},
      {"abcdefgh", 1e-300, 123456789012345678.0, 2.5},
  };
  std::string bytes;
  for (const StationCoordinates& p : points) bytes += stn_record_bytes(p);
  ASSERT_EQ(bytes.size(), 3u * kStnRecordLength);
  // Names are blank-padded to 8 characters in the file.
  EXPECT_EQ(bytes.substr(32, 8), "RO2     ");
  // A part-record (a write cut short) is no point.
  bytes += "PART";
  EXPECT_EQ(stn_part_record_bytes(bytes), 4u);

  const auto again = parse_station_csv(station_csv(stn_records(bytes)));
  ASSERT_EQ(again.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(again[i].name, points[i].name);
    for (auto [a, b] : {std::pair{again[i].northing, points[i].northing},
                        std::pair{again[i].easting, points[i].easting},
                        std::pair{again[i].height, points[i].height}}) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b))
          << points[i].name << " " << b;
    }
  }
}

}  // namespace
}  // namespace survey::companion
