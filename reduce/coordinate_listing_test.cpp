#include "reduce/coordinate_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;

ReducedPoint point(double n, double e, double h, std::string description, bool special,
                   LineMarker marker = LineMarker::none) {
  ReducedPoint p;
  p.northing = n;
  p.easting = e;
  p.height = h;
  p.description = std::move(description);
  p.special = special;
  p.marker = marker;
  return p;
}

TEST(PointLine, ColumnsOfTheListing) {
  struct Case {
    double number;
    ReducedPoint p;
    const char* line;
  };
  const Case cases[] = {
      {1, point(1000, 2100, 104, "BOUNDARY PEG", true),
       "   1      1000.000      2100.000     104.000      BOUNDARY PEG* "},
      {12, point(950.0004, 2000.0005, -5.25, "BM", false),
       "  12       950.000      2000.001      -5.250      BM            "},
      // Thirteen characters leave the mark in column 64; fourteen push it out.
      {3, point(1, 2, 3, "THIRTEEN CHRS", true),
       "   3         1.000         2.000       3.000      THIRTEEN CHRS*"},
      {4, point(1, 2, 3, "FOURTEEN CHARS", true),
       "   4         1.000         2.000       3.000      FOURTEEN CHARS"},
      // The listing shows magnitudes; the signs are the file's marks.
      {5, point(-1, -2, 3, "", false),
       "   5         1.000         2.000       3.000                    "},
      {12345, point(12345678.5, 2, 123456.5, "X", false),
       "%12345    %12345678.5          2.000   %123456.5       X             "},
  };
  for (const Case& c : cases) EXPECT_EQ(point_line(c.number, c.p), c.line) << "point " << c.number;
}

TEST(MarkerLines, EndHasNoBlankOnTheScreen) {
  const ReducedPoint p = point(1, 2, 3, "KERB", false);
  EXPECT_EQ(start_line(p), "START KERB");
  EXPECT_EQ(end_line(p, true), "END KERB");
  EXPECT_EQ(end_line(p, false), "ENDKERB");
}

TEST(PrintPoint, StartAndEndLinesOnTheListingDeviceAndTheGapOnTheScreen) {
  const ReducedPoint start = point(1, 2, 3, "KERB", true, LineMarker::line_start);
  const ReducedPoint end = point(1, 2, 3, "KERB", false, LineMarker::line_end);
  {
    TestTool t("");
    ListingDevice listing(t.tool(), false);
    print_point(listing, 1, start);
    print_point(listing, 2, end);
    EXPECT_EQ(t.row(1), "START KERB");
    EXPECT_EQ(t.row(2), "   1         1.000         2.000       3.000      KERB*");
    EXPECT_EQ(t.row(3), "   2         1.000         2.000       3.000      KERB");
    EXPECT_EQ(t.row(4), "ENDKERB");
    EXPECT_EQ(t.console().screen().cursor_row(), 6);  // row 5 is the empty line
    EXPECT_TRUE(t.printer().lines.empty());
  }
  {
    TestTool t("");
    ListingDevice listing(t.tool(), true);
    print_point(listing, 1, start);
    print_point(listing, 2, end);
    const std::vector<std::string> expected = {
        "START KERB", "   1         1.000         2.000       3.000      KERB*         ",
        "   2         1.000         2.000       3.000      KERB          ", "END KERB"};
    EXPECT_EQ(t.printer().lines, expected);
    // Only the empty line after the END line reaches the screen.
    EXPECT_EQ(t.console().screen().cursor_row(), 2);
    EXPECT_EQ(t.row(1), "");
  }
}

TEST(HeaderBlocks, FileInformationAndStationData) {
  Station s;
  s.station_name = "STN1      ";
  s.station_northing = 5000.25;
  s.station_easting = 2000;
  s.station_height = 12.5;
  s.bearing_correction = 10.3;
  s.first_dat_record = 7;
  s.point_count = 3;
  s.pd = 14.02;
  s.instrument_height = 1.52;
  testing::CapturePrinter printer;
  print_file_information(printer, "out.NEH", "C:\\JOBS\\job.DAT", s, 12);
  print_station_data(printer, s, 3);
  const std::vector<std::string> expected = {
      "FILE INFORMATION:",
      "",
      "Name of NEH File= out.NEH",
      "Name of DAT File= C:\\JOBS\\job.DAT",
      "Read DAT File from Pt.No=      7",
      "   First Pt. of NEH File=     12",
      "",
      "STATION DATA:",
      "                 Stn Name= STN1      ",
      "               Stn Height=   12.500",
      "             N of Station=     5000.250",
      "             E of Station=     2000.000",
      "        Ht. of Instrument=    1.520",
      "                       PD=   14.020",
      "          Brg. Correction=    10.30000",
      " Number of pts in Station=      3",
      "",
  };
  EXPECT_EQ(printer.lines, expected);
}

}  // namespace
}  // namespace survey
