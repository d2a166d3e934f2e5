#include "rawread/listing.h"

#include "common/number_text.h"

namespace survey {

namespace {

// The table's template, parsed once for the run.
const UsingTemplate& table_template() {
  static const UsingTemplate parsed(kTableTemplate);
  return parsed;
}

}  // namespace

void station_line(std::string_view name, std::string& line) {
  line.assign("Stn=");
  line += name;
}

void instrument_height_line(double height, std::string& line) {
  line.assign("Instrument Ht=");
  line += print_form(height);
}

void ro_line(const CurrentObservation& current, std::string& line) {
  line.assign("RO Stn=");
  line += current.target_name;
  line += " Obs Dir.=";
  line += print_form(current.horizontal_angle);
  line += " Code=";
  line += print_form(current.point_code);
}

std::size_t table_line_room() { return numbers_room(table_template()); }

char* write_table_line(char* out, double record, const CurrentObservation& current) {
  const double numbers[] = {record,
                            current.point_code,
                            current.horizontal_angle,
                            current.zenith_angle,
                            current.slope_distance,
                            current.target_height};
  return write_numbers(out, table_template(), numbers);
}

}  // namespace survey
