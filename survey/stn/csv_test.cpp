#include "survey/stn/csv.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "tests/support/test_tool.h"

namespace survey::companion {
namespace {

std::string points_text(const std::vector<StationCoordinates>& points) {
  std::string text;
  for (const StationCoordinates& p : points)
    text += p.name + " " + std::to_string(p.northing) + " " + std::to_string(p.easting) + " " +
            std::to_string(p.height) + "\n";
  return text;
}

// What a spreadsheet or a hand writes, read as the points it means.
TEST(StnCsv, ReadsTheCsvAsSpreadsheetsWriteIt) {
  const std::string cp1 = "CP1 1000.000000 2000.000000 10.500000\n";
  struct Case {
    const char* what;
    std::string csv;
    std::string points;
  };
  const Case cases[] = {
      {"the listing's header", "name,northing,easting,height\nCP1,1000,2000,10.5\n", cp1},
      {"no header, blanks, CR LF, blank lines", "\nCP1, 1000 ,2000,10.5\r\n\n", cp1},
      {"columns in another order, other words, any case",
       "Easting,Z,Point,NORTH\r\n2000,10.5,CP1,1000\r\n", cp1},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "name,northing,easting,height\nCP1,1000,2000,10.5\n",
       cp1},
      {"a byte-order mark before a point",
       "\xEF\xBB\xBF"
       "CP1,1000,2000,10.5\n",
       cp1},
      {"quoted fields, a quote and a comma in a name",
       "\"name\",\"northing\",\"easting\",\"height\"\n\"A,\"\"1\",\"1000\",2000,\"10.5\"\n",
       "A,\"1 1000.000000 2000.000000 10.500000\n"},
      {"a UTF-8 name stored in code page 437", "H\xC3\xBCgel,1000,2000,10.5\n",
       "H\x81gel 1000.000000 2000.000000 10.500000\n"},
      {"a plus sign and an exponent", "CP1,+1e3,2000,1.05E1", cp1},
      {"a height of 0 is a height", "CP1,1000,2000,0\n", "CP1 1000.000000 2000.000000 0.000000\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(points_text(parse_station_csv(c.csv)), c.points) << c.what;
}

TEST(StnCsv, BadLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* csv;
    const char* message;
  };
  const Case cases[] = {
      {"LONGNAME9,1,2,3\n", "line 1: name \"LONGNAME9\" is longer than 8 characters"},
      {"A,1,2,3\nB,1,x,3\n", "line 2: easting \"x\" is not a decimal number"},
      {"A,1,2\n",
       "line 1: \"A,1,2\" is neither a header (name, northing, easting, height) nor a "
       "point: expected name,northing,easting,height, found 3 fields"},
      {"A,1,2,3\n,1,2,3\n", "line 2: the point has no name"},
      // A first data line with a typo is no header to drop in silence.
      {"CP1,5000,2O00,50\nCP2,1,2,3\n",
       "line 1: \"CP1,5000,2O00,50\" is neither a header (name, northing, easting, height) nor a "
       "point: easting \"2O00\" is not a decimal number"},
      {"name,nrthing,easting,height\nCP1,1,2,3\n",
       "line 1: the header's column \"nrthing\" is none of name, northing, easting and height"},
      {"name,north,northing,height\n", "line 1: the header names the northing column twice"},
      {"name,northing,easting\n", "line 1: the header names no height column"},
      // Two points of one name: the raw reader would take one of them.
      {"name,n,e,h\nCP1,1,2,3\nT1,1,2,3\ncp1,4,5,6\n",
       "line 4: point cp1 again; line 2 has it already (an STN file holds each point once)"},
      {"A,1,2,3\nB,5000,25,2000,3\n",
       "line 2: \"5000,25\" is a number with a decimal comma; write it with a decimal point"},
      {"A,1,2,3\nB,\"5000,25\",2000,3\n",
       "line 2: northing \"5000,25\" is a number with a decimal comma; write it with a decimal "
       "point"},
      {"A,1,2,3\n\"B\nC\",1,2,3\nD,1,2,x\n", "line 2: name \"B\nC\" holds a control character"},
      {"A,1,2,3\n\"B,1,2,3\n", "line 2: a quote is opened and never closed"},
      {"\"A\"x,1,2,3\n", "line 1: text after the closing quote of \"A\""},
      {"A\xE2\x82\xAC,1,2,3\n",
       "line 1: name \"A\xE2\x82\xAC\" has a character that the suite's "
       "files (code page 437) cannot hold"},
      {"A,1,2,inf\n", "line 1: \"A,1,2,inf\" is neither a header"},
      {"A,1,2,3\n\"B\x01\",1,2,3\n", "line 2: name \"B\x01\" holds a control character"},
      {"\"A \",1,2,3\na,1,2,3\n", "line 2: point a again; line 1 has it already"},
      // A northing or easting of 0 is "not found" to the raw reader.
      {"A,1,2,3\nCP1,0,5,0\n",
       "line 2: point CP1 has northing 0, which the raw reader takes for \"not found\": it could "
       "never use the point"},
      {"CP1,5,-0.0,1\n", "line 1: point CP1 has easting 0, which the raw reader"},
      // The line shown as typed, its quotes kept.
      {"CP1,\"5000,5\",2,3\r\n",
       "line 1: \"CP1,\"5000,5\",2,3\" is neither a header (name, northing, easting, height) nor a "
       "point: northing \"5000,5\" is a number with a decimal comma"},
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
      {"A,\"1", 1, 2, 3},
      {"=1+2", 1, 2, 3},
      {"H\x81gel", 1, 2, 3},
  };
  std::string bytes;
  for (const StationCoordinates& p : points) bytes += stn_record_bytes(p);
  ASSERT_EQ(bytes.size(), points.size() * kStnRecordLength);
  // Names are blank-padded to 8 characters in the file.
  EXPECT_EQ(bytes.substr(32, 8), "RO2     ");
  // A part-record (a write cut short) is no point.
  bytes += "PART";
  EXPECT_EQ(stn_part_record_bytes(bytes), 4u);

  const std::string csv = station_csv(stn_records(bytes));
  // Names a spreadsheet would split or take for a formula are quoted; the
  // code page 437 letter is UTF-8.
  EXPECT_NE(csv.find("\n\"A,\"\"1\",1,2,3\n\"=1+2\",1,2,3\nH\xC3\xBCgel,1,2,3\n"),
            std::string::npos)
      << csv;
  const auto again = parse_station_csv(csv);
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
