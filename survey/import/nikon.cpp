// Nikon RAW v2.00: one record a line, comma-separated fields by position.
//
//   CO,text                          a comment; the header's comments say
//                                    the units: "Dist Units: Metres|Feet|
//                                    US Feet", "Angle Units: DDDMMSS|Gons|
//                                    Degrees|Mils", "Zero VA: Zenith|
//                                    Horizon", "Coord Order: NEZ|ENZ"
//   MP|MC|KI|UP|CC|RE,PT,,N,E,Z,CODE a point's coordinates
//   ST,STN,,BS,,HI,BSAZ,BSHA         a set-up on STN, backsight BS with its
//                                    azimuth and circle reading
//   F1|F2,PT,HT,SD,HA,VA,TIME        a sighting of the backsight, face 1 or 2
//   SS|CP,PT,HT,SD,HA,VA[,TIME],CODE a sighting
//   SO,PT,DESIGN,HT,SD,HA,VA,TIME,CODE a stake-out sighting
//
// A record marked with a leading "*" was replaced in the field and is
// passed over.
#include <optional>
#include <string>
#include <vector>

#include "survey/import/field_text.h"
#include "survey/import/importer.h"

namespace survey::companion {

namespace {

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = line.find(',', at);
    fields.push_back(trim(line.substr(at, end == std::string_view::npos ? end : end - at)));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return fields;
}

bool looks_like_time(std::string_view field) {
  return field.find(':') != std::string_view::npos &&
         field.find_first_not_of("0123456789:") == std::string_view::npos;
}

class NikonReader {
 public:
  NikonReader(FieldText& text, FieldSink& sink) : text_(text), sink_(sink) {}

  void run() {
    std::string_view line;
    while (next_filled_line(text_, sink_, line)) {
      const std::string_view content = trim(line);
      if (content.front() == '*') {
        sink_.passed_over(PassedOver::comment);
        continue;
      }
      record(split_fields(content));
    }
  }

 private:
  void record(const std::vector<std::string_view>& f) {
    const std::string_view t = f[0];
    if (t == "CO") return comment(f);
    if (t == "ST") return station(f);
    if (t == "F1" || t == "F2") return sighting(f, 2, true);
    if (t == "SS" || t == "CP") return sighting(f, 2, false);
    if (t == "SO") return sighting(f, 3, false);
    if (t == "MP" || t == "MC" || t == "KI" || t == "UP" || t == "CC" || t == "RE")
      return coordinates(f);
    sink_.passed_over(PassedOver::unknown_record);
  }

  void need(const std::vector<std::string_view>& f, std::size_t count) const {
    if (f.size() < count)
      text_.fault(std::string(f[0]) + " record cut short: " + std::to_string(f.size()) +
                  " of its " + std::to_string(count) + " fields");
  }

  std::optional<double> number(std::string_view value, std::string_view what) const {
    if (value.empty()) return std::nullopt;
    return field_number(text_, value, what);
  }

  long double angle(double value) const { return to_degrees(value, angles_); }

  void comment(const std::vector<std::string_view>& f) {
    sink_.passed_over(PassedOver::comment);
    if (f.size() < 2) return;
    std::string_view text = f[1];
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view key = trim(text.substr(0, colon));
    const std::string_view value = trim(text.substr(colon + 1));
    if (key == "Dist Units") {
      if (value == "Metres" || value == "Meters")
        sink_.length_unit(LengthUnit::metre);
      else if (value == "Feet" || value == "Int Feet")
        sink_.length_unit(LengthUnit::international_foot);
      else if (value == "US Feet" || value == "US-Ft")
        sink_.length_unit(LengthUnit::us_survey_foot);
      else
        text_.fault("unknown distance unit " + std::string(value));
    } else if (key == "Angle Units") {
      if (value == "DDDMMSS" || value == "DDD.MMSS")
        angles_ = AngleUnit::dms;
      else if (value == "Gons" || value == "Grads")
        angles_ = AngleUnit::gon;
      else if (value == "Degrees" || value == "DDD.DDDD")
        angles_ = AngleUnit::degrees;
      else if (value == "Mils")
        angles_ = AngleUnit::mil;
      else
        text_.fault("unknown angle unit " + std::string(value));
    } else if (key == "Zero VA") {
      if (value != "Zenith" && value != "Horizon")
        text_.fault("unknown vertical angle zero " + std::string(value));
      vertical_from_horizon_ = value == "Horizon";
    } else if (key == "Coord Order") {
      if (value != "NEZ" && value != "ENZ")
        text_.fault("unknown coordinate order " + std::string(value));
      east_first_ = value == "ENZ";
    }
  }

  void coordinates(const std::vector<std::string_view>& f) {
    need(f, 6);
    if (f[1].empty()) text_.fault(std::string(f[0]) + " record without a point name");
    const auto first = number(f[3], east_first_ ? "E" : "N");
    const auto second = number(f[4], east_first_ ? "N" : "E");
    const auto height = number(f[5], "Z");
    if (!first || !second) return;
    const double northing = east_first_ ? *second : *first;
    const double easting = east_first_ ? *first : *second;
    sink_.known_point(
        {std::string(f[1]), northing, easting, height.value_or(0), text_.line_number()});
  }

  void station(const std::vector<std::string_view>& f) {
    need(f, 6);
    if (f[1].empty()) text_.fault("ST record without a station name");
    sink_.set_up({std::string(f[1]), number(f[5], "HI"), text_.line_number()});
    backsight_ = std::string(f[3]);
    if (!backsight_.empty()) {
      FieldBacksight b{backsight_, std::nullopt, text_.line_number()};
      if (f.size() > 7)
        if (const auto circle = number(f[7], "BSHA"))
          b.direction = static_cast<double>(angle(*circle));
      sink_.backsight(b);
    }
  }

  // `first` is the field of the target height: 2 for most sightings, 3
  // for a stake-out, whose design point stands before it.
  void sighting(const std::vector<std::string_view>& f, std::size_t first, bool backsight) {
    need(f, first + 4);
    FieldObservation o;
    o.line = text_.line_number();
    o.point = std::string(f[1]);
    o.backsight = backsight;
    if (backsight) {
      o.face = f[0] == "F2" ? 2 : 1;
      if (o.point.empty()) o.point = backsight_;
      // A face read on no point (an orientation by azimuth) is no RO.
      if (o.point.empty()) o.backsight = false;
    }
    o.target_height = number(f[first], "HT");
    const auto sd = number(f[first + 1], "SD");
    const auto ha = number(f[first + 2], "HA");
    const auto va = number(f[first + 3], "VA");
    if (!ha) text_.fault(std::string(f[0]) + " record without HA (the horizontal angle)");
    o.horizontal = static_cast<double>(angle(*ha));
    if (va) o.zenith = static_cast<double>(vertical_from_horizon_ ? 90 - angle(*va) : angle(*va));
    if (sd && *sd != 0) {
      o.slope = sd;
      if (!o.zenith) text_.fault(std::string(f[0]) + " record without VA (the vertical angle)");
    }
    std::size_t code = first + 4;
    if (code < f.size() && looks_like_time(f[code])) ++code;
    if (code < f.size()) o.code = std::string(f[code]);
    sink_.observation(o);
  }

  FieldText& text_;
  FieldSink& sink_;
  AngleUnit angles_ = AngleUnit::dms;
  bool vertical_from_horizon_ = false;
  bool east_first_ = false;
  std::string backsight_;
};

}  // namespace

void read_nikon(FieldText& text, FieldSink& sink) { NikonReader(text, sink).run(); }

}  // namespace survey::companion
