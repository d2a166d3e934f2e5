// The coordinate listing of the reduction: per station the file and
// station header blocks (printer only) and the point heading, per point the
// point line with the START and END lines of the line coding, and the
// closing message. The listing goes to the printer when printing was
// chosen, else to the screen; the empty lines that space it out always go
// to the screen.
#pragma once

#include <string>
#include <string_view>

#include "common/neh_point.h"
#include "common/listing_device.h"
#include "common/tool_frame.h"
#include "reduce/reduction.h"

namespace survey {

constexpr std::string_view kPointHeading =
    "P.NO.   NORTHING     EASTING        HEIGHT      DESCRIP.";

// Point number, |northing|, |easting|, true height, then the description
// and the special mark ("*" or " ") cut to 14 characters together.
std::string point_line(double point_number, const ReducedPoint& point);
std::string start_line(const ReducedPoint& point);
// The printer's END line has a blank before the description, the screen's
// has none.
std::string end_line(const ReducedPoint& point, bool on_printer);

// START line, point line, END line and the empty line after it, as the
// point's marker asks.
void print_point(ListingDevice& listing, double point_number, const ReducedPoint& point);

// The two header blocks of a station, on the printer.
void print_file_information(Printer& printer, std::string_view neh_name, std::string_view dat_name,
                            const Station& station, double first_point);
void print_station_data(Printer& printer, const Station& station, double point_count);

}  // namespace survey
