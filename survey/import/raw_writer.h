// The suite's raw file as `survey import` writes it: one record a line,
// items KEY=VALUE each followed by one blank, CR LF line ends.
//
//   station      2=NAME 3=HEIGHT
//   RO           5=NAME 4=10 21=DIRECTION [9=SLOPE]
//   observation  5=NAME 4=CODE 6=TARGET 7=DIRECTION 8=ZENITH 9=SLOPE
//
// Angles are packed DDD.MMSS with four decimals of a second, lengths have
// four decimals. The raw reader keeps every value from record to record,
// so each record carries every item its kind needs; a station record that
// follows an RO record without an observation between says 4=0, or the
// reader would take it for a further RO.
#pragma once

#include <optional>
#include <string>

#include "survey/io/files.h"

namespace survey::companion {

// Packed DDD.MMSSssss of an angle in decimal degrees, within 0 to 360.
std::string packed_dms(long double degrees);
// A length with four decimals.
std::string length_text(double length);

class RawWriter {
 public:
  explicit RawWriter(OutputFile& file) : file_(file) {}
  void station(const std::string& name, double instrument_height);
  void ro(const std::string& name, double direction, std::optional<double> slope);
  void observation(const std::string& name, long code, double target_height, double direction,
                   double zenith, double slope);

 private:
  void item(int key, const std::string& value);
  void finish();

  OutputFile& file_;
  std::string record_;
  bool code_is_ro_ = false;
};

}  // namespace survey::companion
