// The field survey as every format reader hands it on: set-ups, the
// backsights a format names, observations with their faces, and the
// coordinates the field file holds. A reader walks its file once, from the
// first byte to the last, and gives each of these to a FieldSink the
// moment it has read it; nothing of the file is kept by the reader, so the
// memory of an import does not grow with the file.
//
// Angles reach the sink as decimal degrees (horizontal: clockwise circle
// readings or azimuths, as the file holds them; vertical: zenith angles),
// lengths in the unit the file says (length_unit), names as the file
// gives them.
//
// Failure: a record a reader cannot read is an ImportFault naming the
// file, the line and what was wrong; the import stops there.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace survey::companion {

enum class FieldFormat { gsi, rw5, sdr33, nikon, landxml };

// The name the user types with -f and the summary shows ("gsi", "rw5", ...).
std::string_view format_name(FieldFormat format);
// The format named by -f (gsi, gsi8, gsi16, rw5, sdr, sdr33, nikon, raw,
// landxml, xml), none for another word.
std::optional<FieldFormat> format_from_name(std::string_view name);

class ImportFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class LengthUnit { metre, international_foot, us_survey_foot };
constexpr double kInternationalFoot = 0.3048;
constexpr double kUsSurveyFoot = 1200.0 / 3937.0;

enum class AngleUnit { gon, degrees, dms, mil };
// A value of `unit` in decimal degrees (dms: packed DDD.MMSS).
long double to_degrees(long double value, AngleUnit unit);

struct FieldSetUp {
  std::string station;
  std::optional<double> instrument_height;
  long line = 0;
};

// A backsight the format names apart from its measurement (RW5 BK, the
// SDR33 backsight record, Nikon ST, LandXML Backsight): the point and,
// where the record holds one, the circle reading set on it.
struct FieldBacksight {
  std::string point;
  std::optional<double> direction;
  long line = 0;
};

struct FieldObservation {
  std::string point;
  std::string code;  // the field code as written, blanks around it removed
  std::optional<double> target_height;
  double horizontal = 0;         // degrees, clockwise
  std::optional<double> zenith;  // degrees
  std::optional<double> slope;   // slope distance
  int face = 0;                  // 1 or 2; 0: from the zenith angle
  bool backsight = false;        // the format marks it a backsight
  long line = 0;
};

struct FieldPoint {
  std::string name;
  double northing = 0;
  double easting = 0;
  double height = 0;
  long line = 0;
};

// What a reader passed over, for the summary.
enum class PassedOver { blank_line, comment, unknown_record };

class FieldSink {
 public:
  virtual ~FieldSink() = default;
  // The unit of every length that follows (metres until said otherwise).
  virtual void length_unit(LengthUnit unit) = 0;
  virtual void set_up(const FieldSetUp& set_up) = 0;
  // The instrument height of the current set-up, told after it began (as
  // an RW5 LS record does); a height given once observations were made
  // at the set-up is passed over.
  virtual void instrument_height(double height) = 0;
  virtual void backsight(const FieldBacksight& backsight) = 0;
  virtual void observation(const FieldObservation& observation) = 0;
  virtual void known_point(const FieldPoint& point) = 0;
  virtual void passed_over(PassedOver what) = 0;
  // Whether the name is a known point (of --known or of the file so far):
  // a format that marks no backsights takes those sightings as ROs.
  virtual bool is_known(const std::string& name) const = 0;
};

// Horizontal distance and height difference of the line of sight as a
// slope distance and zenith angle (degrees).
void slope_from_horizontal(double horizontal_distance, double height_difference, double& slope,
                           double& zenith);

// A name of a fixed-width field: blanks around it removed, and leading
// zeros of a name that has more than zeros ("00000101" is 101, "0000" is 0).
std::string fixed_width_name(std::string_view field);

}  // namespace survey::companion
