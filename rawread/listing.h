// The raw reader's listing: the echo of the file names, a line for every
// station start, instrument height and RO sighting, and the table of the
// observations written to the DAT file, its heading repeated before every
// twentieth line of the run. Listing lines go to the printer when it is on,
// else to the screen, never to both. Numbers print in their print form;
// the table's fields overflow as format_using does ("%" and the full
// number). A failing printer ends the tool (ToolError 24, 27 or 57).
#pragma once

#include <string>
#include <string_view>

#include "common/listing_device.h"
#include "rawread/raw_records.h"

namespace survey {

constexpr std::string_view kTableHeading =
    "P.No.    CODE      H.A.        V.A.         S.DIST      SIG.HT";
// Record number, code, horizontal and zenith angle (packed DMS), slope
// distance, target height.
constexpr std::string_view kTableTemplate =
    "#####    ####     ####.####    ####.####    ####.###    ##.###";

// The lines of the listing, each written into `line`, whose room the caller
// keeps from line to line.
void station_line(std::string_view name, std::string& line);
void instrument_height_line(double height, std::string& line);
void ro_line(const CurrentObservation& current, std::string& line);
// The table line of an observation, written at `out`, which has
// table_line_room() of room; returns its end (the bytes past it up to the
// room may have been written over). It is printable ASCII whatever the
// numbers: the template's text, and digits, signs, points, blanks, "%"
// and the texts of NaN and the infinities.
std::size_t table_line_room();
char* write_table_line(char* out, double record, const CurrentObservation& current);

// The table heading before the 1st, 21st, 41st ... observation of the run:
// lists it when `heading_counter` is 1, then counts 1 to 20 round.
inline void list_heading_when_due(ListingDevice& listing, int& heading_counter) {
  constexpr int kObservationsPerHeading = 20;
  if (heading_counter == 1) listing.line(kTableHeading);
  heading_counter += 1;
  if (heading_counter == kObservationsPerHeading + 1) heading_counter = 1;
}

}  // namespace survey
