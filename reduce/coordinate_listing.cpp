#include "reduce/coordinate_listing.h"

#include <cmath>

#include "common/number_text.h"

namespace survey {

namespace {
constexpr std::string_view kPointTemplate =
    "####   #######.###   #######.###   #####.###      \\            \\";

// The point line written into `line`, with the description and its mark
// put together in `label`; both keep their room from point to point.
void write_point_line(double point_number, const ReducedPoint& point, std::string& label,
                      std::string& line) {
  static const UsingTemplate parsed(kPointTemplate);
  label.assign(point.description);
  label += point.special ? '*' : ' ';
  const UsingView items[] = {point_number, std::fabs(point.northing), std::fabs(point.easting),
                             point.height, std::string_view(label)};
  format_line(line, parsed, items);
}

}  // namespace

std::string point_line(double point_number, const ReducedPoint& point) {
  std::string label;
  std::string line;
  write_point_line(point_number, point, label, line);
  return line;
}

std::string start_line(const ReducedPoint& point) { return "START " + point.description; }

std::string end_line(const ReducedPoint& point, bool on_printer) {
  return (on_printer ? "END " : "END") + point.description;
}

void print_point(ListingDevice& listing, double point_number, const ReducedPoint& point) {
  if (point.marker == LineMarker::line_start) listing.line(start_line(point));
  // The line's room is kept for the next point: a listing of a million
  // points makes no string per point.
  static std::string label;
  static std::string line;
  write_point_line(point_number, point, label, line);
  listing.line(line);
  if (point.marker == LineMarker::line_end) {
    listing.line(end_line(point, listing.printer_on()));
    listing.screen_gap();
  }
}

void print_file_information(Printer& printer, std::string_view neh_name, std::string_view dat_name,
                            const Station& station, double first_point) {
  printer.print_line("FILE INFORMATION:");
  printer.print_line("");
  printer.print_line("Name of NEH File= " + std::string(neh_name));
  printer.print_line("Name of DAT File= " + std::string(dat_name));
  printer.print_line(format_using("Read DAT File from Pt.No=  #####", {station.first_dat_record}));
  printer.print_line(format_using("   First Pt. of NEH File=  #####", {first_point}));
  printer.print_line("");
}

void print_station_data(Printer& printer, const Station& station, double point_count) {
  printer.print_line("STATION DATA:");
  printer.print_line("                 Stn Name= " + station.station_name);
  printer.print_line(format_using("               Stn Height=  ###.###", {station.station_height}));
  printer.print_line(
      format_using("             N of Station=  #######.###", {station.station_northing}));
  printer.print_line(
      format_using("             E of Station=  #######.###", {station.station_easting}));
  printer.print_line(
      format_using("        Ht. of Instrument=  ###.###", {station.instrument_height}));
  printer.print_line(format_using("                       PD=  ###.###", {station.pd}));
  printer.print_line(
      format_using("          Brg. Correction=  ####.#####", {station.bearing_correction}));
  printer.print_line(format_using(" Number of pts in Station=  #####", {point_count}));
  printer.print_line("");
}

}  // namespace survey
