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

std::string station_line(std::string_view name) { return "Stn=" + std::string(name); }

std::string instrument_height_line(double height) { return "Instrument Ht=" + print_form(height); }

std::string ro_line(const CurrentObservation& current) {
  return "RO Stn=" + current.target_name + " Obs Dir.=" + print_form(current.horizontal_angle) +
         " Code=" + print_form(current.point_code);
}

void table_line(double record, const CurrentObservation& current, std::string& line) {
  const double numbers[] = {record,
                            current.point_code,
                            current.horizontal_angle,
                            current.zenith_angle,
                            current.slope_distance,
                            current.target_height};
  format_numbers(line, table_template(), numbers);
}

}  // namespace survey
