// Carlson RW5: one record a line, comma-separated fields, each field a
// header of two letters (one letter and a blank for N and E) followed by
// its value; a note after "--" runs to the end of the line.
//
//   MO,AD0,UN0,AU0   azimuths from north (AD1 south), lengths in feet (UN0;
//                    UN1 metres, UN2 US survey feet), angles DDD.MMSS (AU0;
//                    AU1 gon)
//   OC,OP1,N 5000,E 5000,EL100,--NOTE     a set-up on point 1 (coordinates)
//   BK,OP1,BP2,BS315.0000,BC0.0044        backsight 2: azimuth, circle reading
//   LS,HI5.0,HR6.0                        instrument and rod heights
//   SS|TR|BD|BR|FD|FR,OP1,FP4,AR..,ZE..,SD..,--CODE
//                    a sighting: BD/BR of the backsight, FD/FR of a
//                    foresight, in direct and reverse face; horizontal as
//                    AR angle right (the circle reading less the back
//                    circle), AL angle left, DR/DL deflection, AZ azimuth;
//                    vertical as ZE zenith angle, VA vertical angle or CE
//                    height difference; SD slope or HD horizontal distance
//   SP,PN5,N ..,E ..,EL..                 a stored point
//   --text                                a note
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "survey/import/field_text.h"
#include "survey/import/importer.h"

namespace survey::companion {

namespace {

struct Rw5Record {
  std::string_view type;
  std::vector<std::pair<std::string_view, std::string_view>> fields;  // header, value
  std::string_view note;

  std::optional<std::string_view> field(std::string_view header) const {
    for (const auto& [h, v] : fields)
      if (h == header) return v;
    return std::nullopt;
  }
};

Rw5Record split_record(std::string_view line) {
  Rw5Record record;
  if (const auto note = line.find(",--"); note != std::string_view::npos) {
    record.note = trim(line.substr(note + 3));
    line = line.substr(0, note);
  }
  std::size_t at = 0;
  bool first = true;
  while (at <= line.size()) {
    std::size_t end = line.find(',', at);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view field = line.substr(at, end - at);
    at = end + 1;
    if (first) {
      record.type = trim(field);
      first = false;
      continue;
    }
    if (field.size() >= 2 && (field[1] == ' ' || field.size() == 1) &&
        (field[0] == 'N' || field[0] == 'E'))
      record.fields.emplace_back(field.substr(0, 1), trim(field.substr(1)));
    else if (field.size() >= 2)
      record.fields.emplace_back(field.substr(0, 2), trim(field.substr(2)));
    else if (!field.empty())
      record.fields.emplace_back(field, std::string_view());
  }
  return record;
}

class Rw5Reader {
 public:
  Rw5Reader(FieldText& text, FieldSink& sink) : text_(text), sink_(sink) {}

  void run() {
    std::string_view line;
    while (next_filled_line(text_, sink_, line)) {
      const std::string_view content = trim(line);
      if (content.starts_with("--")) {
        sink_.passed_over(PassedOver::comment);
        continue;
      }
      record(split_record(content));
    }
  }

 private:
  std::optional<double> number(const Rw5Record& r, std::string_view header) const {
    const auto value = r.field(header);
    if (!value || value->empty()) return std::nullopt;
    return field_number(text_, *value, header);
  }
  long double angle(double value) const { return to_degrees(value, angles_); }

  void record(const Rw5Record& r) {
    const std::string_view t = r.type;
    if (t == "MO") return mode(r);
    if (t == "OC") return occupy(r);
    if (t == "BK") return backsight(r);
    if (t == "LS") return line_of_sight(r);
    if (t == "SP") return stored_point(r);
    if (t == "SS" || t == "TR" || t == "BD" || t == "BR" || t == "FD" || t == "FR")
      return sighting(r);
    if (t == "JB") return;
    sink_.passed_over(PassedOver::unknown_record);
  }

  void mode(const Rw5Record& r) {
    if (const auto un = r.field("UN")) {
      if (*un == "0")
        sink_.length_unit(LengthUnit::international_foot);
      else if (*un == "1")
        sink_.length_unit(LengthUnit::metre);
      else if (*un == "2")
        sink_.length_unit(LengthUnit::us_survey_foot);
      else
        text_.fault("unknown distance unit UN" + std::string(*un));
    }
    if (const auto au = r.field("AU")) {
      if (*au == "0")
        angles_ = AngleUnit::dms;
      else if (*au == "1")
        angles_ = AngleUnit::gon;
      else
        text_.fault("unknown angle unit AU" + std::string(*au));
    }
    if (const auto ad = r.field("AD")) {
      if (*ad != "0" && *ad != "1") text_.fault("unknown azimuth direction AD" + std::string(*ad));
      south_azimuths_ = *ad == "1";
    }
  }

  std::string name(const Rw5Record& r, std::string_view header, std::string_view what) const {
    const auto value = r.field(header);
    if (!value || trim(*value).empty())
      text_.fault(std::string(r.type) + " record without " + std::string(header) + " (" +
                  std::string(what) + ")");
    return std::string(trim(*value));
  }

  void coordinates(const Rw5Record& r, const std::string& point) {
    const auto n = number(r, "N");
    const auto e = number(r, "E");
    if (!n || !e) return;
    sink_.known_point({point, *n, *e, number(r, "EL").value_or(0), text_.line_number()});
  }

  void occupy(const Rw5Record& r) {
    const std::string station = name(r, "OP", "the occupied point");
    coordinates(r, station);
    sink_.set_up({station, std::nullopt, text_.line_number()});
    back_circle_ = 0;
    back_azimuth_.reset();
  }

  long double azimuth(double value) const { return angle(value) + (south_azimuths_ ? 180 : 0); }

  void backsight(const Rw5Record& r) {
    const std::string point = name(r, "BP", "the backsight point");
    const auto circle = number(r, "BC");
    const auto bearing = number(r, "BS");
    back_circle_ = circle ? static_cast<double>(angle(*circle)) : 0;
    back_azimuth_.reset();
    if (bearing) back_azimuth_ = static_cast<double>(azimuth(*bearing));
    FieldBacksight b{point, std::nullopt, text_.line_number()};
    if (circle) b.direction = back_circle_;
    sink_.backsight(b);
  }

  void line_of_sight(const Rw5Record& r) {
    if (const auto hi = number(r, "HI")) sink_.instrument_height(*hi);
    if (const auto hr = number(r, "HR")) rod_height_ = *hr;
  }

  void stored_point(const Rw5Record& r) { coordinates(r, name(r, "PN", "the point's name")); }

  double horizontal(const Rw5Record& r) const {
    if (const auto ar = number(r, "AR")) return static_cast<double>(back_circle_ + angle(*ar));
    if (const auto al = number(r, "AL")) return static_cast<double>(back_circle_ - angle(*al));
    if (const auto dr = number(r, "DR"))
      return static_cast<double>(back_circle_ + 180 + angle(*dr));
    if (const auto dl = number(r, "DL"))
      return static_cast<double>(back_circle_ + 180 - angle(*dl));
    if (const auto az = number(r, "AZ"))
      return static_cast<double>(azimuth(*az) - back_azimuth_.value_or(back_circle_) +
                                 back_circle_);
    text_.fault(std::string(r.type) + " record without AR, AL, DR, DL or AZ (a horizontal angle)");
  }

  void sighting(const Rw5Record& r) {
    FieldObservation o;
    o.line = text_.line_number();
    o.point = name(r, "FP", "the point sighted");
    o.code = std::string(r.note);
    o.horizontal = horizontal(r);
    o.target_height = rod_height_;
    o.backsight = r.type == "BD" || r.type == "BR";
    if (r.type == "BD" || r.type == "FD") o.face = 1;
    if (r.type == "BR" || r.type == "FR") o.face = 2;
    const auto ze = number(r, "ZE");
    const auto va = number(r, "VA");
    const auto ce = number(r, "CE");
    const auto sd = number(r, "SD");
    const auto hd = number(r, "HD");
    if (ze)
      o.zenith = static_cast<double>(angle(*ze));
    else if (va)
      o.zenith = static_cast<double>(90 - angle(*va));
    if (sd) {
      o.slope = *sd;
      if (!o.zenith && ce && *sd != 0)
        o.zenith = static_cast<double>(std::acos(static_cast<long double>(*ce) / *sd) * 180 /
                                       std::acos(-1.0L));
    } else if (hd) {
      if (o.zenith) {
        o.slope = static_cast<double>(
            *hd / std::sin(static_cast<long double>(*o.zenith) * std::acos(-1.0L) / 180));
      } else {
        double slope = 0, zenith = 0;
        slope_from_horizontal(*hd, ce.value_or(0), slope, zenith);
        o.slope = slope;
        o.zenith = zenith;
      }
    }
    if (o.slope && !o.zenith)
      text_.fault(std::string(r.type) + " record without ZE, VA or CE (a vertical angle)");
    sink_.observation(o);
  }

  FieldText& text_;
  FieldSink& sink_;
  AngleUnit angles_ = AngleUnit::dms;
  bool south_azimuths_ = false;
  double back_circle_ = 0;
  std::optional<double> back_azimuth_;
  std::optional<double> rod_height_;
};

}  // namespace

void read_rw5(FieldText& text, FieldSink& sink) { Rw5Reader(text, sink).run(); }

}  // namespace survey::companion
