// Sokkia SDR33 (and SDR2x): one fixed-width record a line. Characters 1-2
// are the record type, 3-4 how it was made (NM, KI, TP, CO, F1, F2, MC ...);
// point numbers are 16 characters wide and numbers 16 (SDR2x: 4 and 10).
//
//   00  header: version (5-20); at 41 the angle unit (1 degrees, 2 gon,
//       4 mil), 42 the distance unit (1 metres, 2 feet), 45 the coordinate
//       order (1 NEZ, 2 ENZ)
//   01  instrument: at 51 the zero of vertical angles (1 zenith, 2 horizon)
//   02  station: point, northing, easting, elevation, instrument height, code
//   03  target height
//   07  backsight: station, backsight point, azimuth, circle reading
//   08  coordinates: point, northing, easting, elevation, code
//   09  observation: station, point, slope distance, vertical angle,
//       horizontal angle, code; F1 and F2 are the faces
//   11  azimuth observation: station, point, azimuth, horizontal distance,
//       height difference, code
//   13  note
//
// A line that begins with a control character (the transfer's start and
// end marks) is passed over.
#include <optional>
#include <string>

#include "survey/import/field_text.h"
#include "survey/import/importer.h"

namespace survey::companion {

namespace {

class SdrReader {
 public:
  SdrReader(FieldText& text, FieldSink& sink) : text_(text), sink_(sink) {}

  void run() {
    std::string_view line;
    while (next_filled_line(text_, sink_, line)) {
      if (static_cast<unsigned char>(line.front()) < 0x20) {
        sink_.passed_over(PassedOver::comment);
        continue;
      }
      line_ = line;
      record();
    }
  }

 private:
  // Field k (0-based) after the four characters of the type: a point
  // number for `points` fields, then numbers.
  std::string_view field_at(std::size_t start, std::size_t width) const {
    if (start >= line_.size()) return {};
    return line_.substr(start, width);
  }
  std::size_t point_width() const { return sdr2x_ ? 4 : 16; }
  std::size_t number_width() const { return sdr2x_ ? 10 : 16; }

  // The fields of a record: `points` point numbers, then numbers.
  std::string_view field(std::size_t k, std::size_t points) const {
    std::size_t start = 4;
    for (std::size_t i = 0; i < k; ++i) start += i < points ? point_width() : number_width();
    return field_at(start, k < points ? point_width() : number_width());
  }

  std::string type() const {
    return std::string(line_.substr(0, std::min<std::size_t>(4, line_.size())));
  }

  [[noreturn]] void cut_short(std::string_view what) const {
    text_.fault("record " + type() + " cut short: no " + std::string(what));
  }

  std::string point(std::size_t k, std::size_t points, std::string_view what) const {
    const std::string name = fixed_width_name(field(k, points));
    if (name.empty()) cut_short(what);
    return name;
  }

  std::optional<double> number(std::size_t k, std::size_t points, std::string_view what) const {
    const std::string_view value = field(k, points);
    if (is_blank(value)) return std::nullopt;
    return field_number(text_, value, what);
  }
  double required(std::size_t k, std::size_t points, std::string_view what) const {
    const auto value = number(k, points, what);
    if (!value) cut_short(what);
    return *value;
  }

  long double angle(double value) const { return to_degrees(value, angles_); }

  void record() {
    if (line_.size() < 4) text_.fault("record " + type() + " cut short: no type");
    const std::string_view kind = line_.substr(0, 2);
    if (kind == "00") return header();
    if (kind == "01") return instrument();
    if (kind == "02") return station();
    if (kind == "03") {
      target_height_ = required(0, 0, "target height");
      return;
    }
    if (kind == "07") return backsight();
    if (kind == "08") return coordinates();
    if (kind == "09") return observation();
    if (kind == "11") return azimuth_observation();
    if (kind == "13") {
      sink_.passed_over(PassedOver::comment);
      return;
    }
    if (kind == "10" || kind == "06") return;
    sink_.passed_over(PassedOver::unknown_record);
  }

  char at(std::size_t position) const {
    return position <= line_.size() ? line_[position - 1] : ' ';
  }

  void header() {
    sdr2x_ = line_.substr(4).starts_with("SDR2");
    switch (at(41)) {
      case '1':
        angles_ = AngleUnit::degrees;
        break;
      case '2':
        angles_ = AngleUnit::gon;
        break;
      case '4':
        angles_ = AngleUnit::mil;
        break;
      case ' ':
        break;
      default:
        text_.fault(std::string("unknown angle unit ") + at(41) + " at character 41");
    }
    switch (at(42)) {
      case '1':
      case ' ':
        sink_.length_unit(LengthUnit::metre);
        break;
      case '2':
        sink_.length_unit(LengthUnit::international_foot);
        break;
      default:
        text_.fault(std::string("unknown distance unit ") + at(42) + " at character 42");
    }
    if (at(45) != '1' && at(45) != '2' && at(45) != ' ')
      text_.fault(std::string("unknown coordinate order ") + at(45) + " at character 45");
    east_first_ = at(45) == '2';
  }

  void instrument() {
    if (at(51) != '1' && at(51) != '2' && at(51) != ' ')
      text_.fault(std::string("unknown vertical angle zero ") + at(51) + " at character 51");
    vertical_from_horizon_ = at(51) == '2';
  }

  FieldPoint point_of(std::size_t points) const {
    FieldPoint p;
    p.name = point(0, points, "point number");
    const double first = required(1, points, east_first_ ? "easting" : "northing");
    const double second = required(2, points, east_first_ ? "northing" : "easting");
    p.northing = east_first_ ? second : first;
    p.easting = east_first_ ? first : second;
    p.height = number(3, points, "elevation").value_or(0);
    p.line = text_.line_number();
    return p;
  }

  void station() {
    const FieldPoint p = point_of(1);
    sink_.known_point(p);
    sink_.set_up({p.name, number(4, 1, "instrument height"), text_.line_number()});
    back_azimuth_.reset();
    back_circle_ = 0;
  }

  void coordinates() { sink_.known_point(point_of(1)); }

  void backsight() {
    FieldBacksight b;
    b.line = text_.line_number();
    b.point = point(1, 2, "backsight point");
    const auto azimuth = number(2, 2, "azimuth");
    const auto circle = number(3, 2, "horizontal angle");
    if (circle) {
      b.direction = static_cast<double>(angle(*circle));
      back_circle_ = *b.direction;
    }
    if (azimuth) back_azimuth_ = static_cast<double>(angle(*azimuth));
    sink_.backsight(b);
  }

  FieldObservation sighting() const {
    FieldObservation o;
    o.line = text_.line_number();
    point(0, 2, "station");
    o.point = point(1, 2, "point number");
    o.target_height = target_height_;
    return o;
  }

  void observation() {
    FieldObservation o = sighting();
    const auto slope = number(2, 2, "slope distance");
    const double vertical = required(3, 2, "vertical angle");
    o.horizontal = static_cast<double>(angle(required(4, 2, "horizontal angle")));
    o.zenith = static_cast<double>(vertical_from_horizon_ ? 90 - angle(vertical) : angle(vertical));
    if (slope && *slope != 0) o.slope = slope;
    const std::string_view how = line_.substr(2, 2);
    if (how == "F1") o.face = 1;
    if (how == "F2") o.face = 2;
    o.code = std::string(trim(field(5, 2)));
    sink_.observation(o);
  }

  void azimuth_observation() {
    FieldObservation o = sighting();
    const double azimuth = angle(required(2, 2, "azimuth"));
    const double horizontal = required(3, 2, "horizontal distance");
    const double height = number(4, 2, "height difference").value_or(0);
    // An azimuth in the frame of the circle readings: less the backsight's
    // azimuth, plus its circle reading.
    o.horizontal =
        static_cast<double>(azimuth - back_azimuth_.value_or(back_circle_) + back_circle_);
    double slope = 0, zenith = 0;
    slope_from_horizontal(horizontal, height, slope, zenith);
    if (slope != 0) o.slope = slope;
    o.zenith = zenith;
    o.code = std::string(trim(field(5, 2)));
    sink_.observation(o);
  }

  FieldText& text_;
  FieldSink& sink_;
  std::string_view line_;
  bool sdr2x_ = false;
  AngleUnit angles_ = AngleUnit::degrees;
  bool vertical_from_horizon_ = false;
  bool east_first_ = false;
  std::optional<double> target_height_;
  std::optional<double> back_azimuth_;
  double back_circle_ = 0;
};

}  // namespace

void read_sdr33(FieldText& text, FieldSink& sink) { SdrReader(text, sink).run(); }

}  // namespace survey::companion
