// LandXML 1.2 surveys, read as a stream of elements (libxml2's text
// reader), so that a file of any size takes the same memory:
//
//   Units/Metric|Imperial   linearUnit (meter, millimeter, foot,
//                           USSurveyFoot), angularUnit (grads, decimal
//                           degrees, decimal dd.mm.ss, radians)
//   CgPoints/CgPoint        a known point: name, "northing easting height"
//   Survey/InstrumentSetup  a set-up: id, stationName, instrumentHeight; its
//                           InstrumentPoint may hold the station's
//                           coordinates; its Backsight (circle, with a
//                           BacksightPoint naming the point) a backsight
//   ObservationGroup        sightings of the set-up it names (setupID)
//   RawObservation          setupID (else the group's), horizAngle,
//                           zenithAngle, slopeDistance (or horizDistance with
//                           vertDistance), targetHeight, directFace,
//                           purpose ("backsight" makes it one); its
//                           TargetPoint names the point (name, pntRef, else
//                           desc) and may give its code (code, else the
//                           first Feature Property's value)
#include <libxml/xmlreader.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "survey/import/field_text.h"
#include "survey/import/importer.h"

namespace survey::companion {

namespace {

int read_callback(void* context, char* buffer, int size) {
  auto* text = static_cast<FieldText*>(context);
  return static_cast<int>(text->read_bytes(buffer, static_cast<std::size_t>(size)));
}

int close_callback(void*) { return 0; }

struct SetUpRecord {
  FieldSetUp set_up;
  std::vector<FieldBacksight> backsights;
  bool emitted = false;
};

class LandXmlReader {
 public:
  LandXmlReader(FieldText& text, FieldSink& sink) : text_(text), sink_(sink) {}
  ~LandXmlReader() {
    if (reader_) xmlFreeTextReader(reader_);
  }

  void run() {
    reader_ = xmlReaderForIO(read_callback, close_callback, &text_, nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR |
                                 XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES);
    if (!reader_) text_.fault("cannot start reading the XML");
    int status = 0;
    while ((status = xmlTextReaderRead(reader_)) == 1) node();
    if (status < 0) fault("not well-formed XML");
    for (auto& [id, record] : setups_)
      if (!record.emitted) emit(record);
  }

 private:
  [[noreturn]] void fault(const std::string& what) const {
    throw ImportFault(text_.name() + " line " + std::to_string(line()) + ": " + what);
  }

  // The line of the element being read (the parser itself reads ahead).
  long line() const {
    if (!reader_) return 0;
    if (xmlNodePtr node = xmlTextReaderCurrentNode(reader_)) return xmlGetLineNo(node);
    return xmlTextReaderGetParserLineNumber(reader_);
  }

  // The attributes of the element being read, taken once: an observation
  // asks for a dozen of them.
  void take_attributes() {
    attributes_.clear();
    if (xmlTextReaderMoveToFirstAttribute(reader_) != 1) return;
    do {
      const xmlChar* key = xmlTextReaderConstLocalName(reader_);
      const xmlChar* value = xmlTextReaderConstValue(reader_);
      attributes_.emplace_back(reinterpret_cast<const char*>(key),
                               value ? reinterpret_cast<const char*>(value) : "");
    } while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
    xmlTextReaderMoveToElement(reader_);
  }

  std::optional<std::string> attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes_)
      if (k == key) return v;
    return std::nullopt;
  }

  std::optional<double> number(const char* key) const {
    const auto value = attribute(key);
    if (!value || is_blank(*value)) return std::nullopt;
    return checked_number(*value, key);
  }

  double checked_number(std::string_view value, std::string_view what) const {
    try {
      return field_number(text_, value, what);
    } catch (const ImportFault&) {
      fault(std::string(what) + " " + std::string(trim(value)) + " is not a number");
    }
  }

  std::optional<double> angle(const char* key) const {
    const auto value = number(key);
    if (!value) return std::nullopt;
    if (radians_) return static_cast<double>(*value * 180 / std::acos(-1.0L));
    return static_cast<double>(to_degrees(*value, angles_));
  }

  std::optional<double> length(const char* key) const {
    const auto value = number(key);
    if (!value) return std::nullopt;
    return *value * length_scale_;
  }

  std::string element_text() {
    std::string text;
    if (xmlTextReaderIsEmptyElement(reader_)) return text;
    const int depth = xmlTextReaderDepth(reader_);
    while (xmlTextReaderRead(reader_) == 1) {
      const int type = xmlTextReaderNodeType(reader_);
      if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(reader_) == depth) break;
      if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
          type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
        const xmlChar* value = xmlTextReaderConstValue(reader_);
        if (value) text += reinterpret_cast<const char*>(value);
      }
    }
    return text;
  }

  // "northing easting height" as the schema orders them.
  std::vector<double> coordinates(const std::string& text) {
    std::vector<double> values;
    std::size_t at = 0;
    while (at < text.size()) {
      at = text.find_first_not_of(" \t\r\n", at);
      if (at == std::string::npos) break;
      std::size_t end = text.find_first_of(" \t\r\n", at);
      if (end == std::string::npos) end = text.size();
      values.push_back(checked_number(std::string_view(text).substr(at, end - at), "coordinate"));
      at = end;
    }
    return values;
  }

  void node() {
    const int type = xmlTextReaderNodeType(reader_);
    if (type != XML_READER_TYPE_ELEMENT && type != XML_READER_TYPE_END_ELEMENT) return;
    const xmlChar* local = xmlTextReaderConstLocalName(reader_);
    const std::string_view element = local ? reinterpret_cast<const char*>(local) : "";
    if (type == XML_READER_TYPE_END_ELEMENT) {
      if (element == "RawObservation" && observation_) finish_observation();
      if (element == "InstrumentSetup") current_setup_.clear();
      if (element == "ObservationGroup") group_setup_.clear();
      if (element == "Backsight") in_backsight_ = false;
      return;
    }
    if (type != XML_READER_TYPE_ELEMENT) return;
    const bool empty = xmlTextReaderIsEmptyElement(reader_);
    take_attributes();
    if (element == "Metric" || element == "Imperial") return units();
    if (element == "CgPoint") return cg_point();
    if (element == "InstrumentSetup") {
      instrument_setup();
      if (empty) current_setup_.clear();
      return;
    }
    if (element == "InstrumentPoint") return instrument_point();
    if (element == "Backsight") {
      backsight();
      in_backsight_ = !empty;
      return;
    }
    if (element == "BacksightPoint") return backsight_point();
    if (element == "ObservationGroup") {
      group_setup_ = attribute("setupID").value_or("");
      group_backsight_ = attribute("purpose").value_or("") == "backsight";
      if (empty) group_setup_.clear();
      return;
    }
    if (element == "RawObservation") {
      raw_observation();
      if (empty) finish_observation();
      return;
    }
    if (element == "TargetPoint" && observation_) return target_point();
    if (element == "Property" && observation_ && observation_->code.empty())
      observation_->code = std::string(trim(attribute("value").value_or("")));
  }

  void units() {
    if (const auto linear = attribute("linearUnit")) {
      if (*linear == "meter") {
        length_scale_ = 1;
        sink_.length_unit(LengthUnit::metre);
      } else if (*linear == "millimeter") {
        length_scale_ = 0.001;
        sink_.length_unit(LengthUnit::metre);
      } else if (*linear == "foot" || *linear == "internationalFoot") {
        length_scale_ = 1;
        sink_.length_unit(LengthUnit::international_foot);
      } else if (*linear == "USSurveyFoot") {
        length_scale_ = 1;
        sink_.length_unit(LengthUnit::us_survey_foot);
      } else {
        fault("unknown linear unit " + *linear);
      }
    }
    if (const auto angular = attribute("angularUnit")) {
      radians_ = false;
      if (*angular == "grads" || *angular == "gons")
        angles_ = AngleUnit::gon;
      else if (*angular == "decimal degrees")
        angles_ = AngleUnit::degrees;
      else if (*angular == "decimal dd.mm.ss")
        angles_ = AngleUnit::dms;
      else if (*angular == "radians")
        radians_ = true;
      else
        fault("unknown angular unit " + *angular);
    }
  }

  void cg_point() {
    const long at = line();
    std::string point = attribute("name").value_or(attribute("oID").value_or(""));
    const std::vector<double> values = coordinates(element_text());
    if (point.empty() || values.size() < 2) return;
    sink_.known_point({std::string(trim(point)), values[0] * length_scale_,
                       values[1] * length_scale_, values.size() > 2 ? values[2] * length_scale_ : 0,
                       at});
  }

  void instrument_setup() {
    const auto id = attribute("id");
    const auto station = attribute("stationName");
    if (!id) fault("InstrumentSetup without an id");
    SetUpRecord record;
    record.set_up = {std::string(trim(station.value_or(*id))), length("instrumentHeight"), line()};
    current_setup_ = *id;
    setups_[*id] = record;
  }

  void instrument_point() {
    if (current_setup_.empty()) return;
    SetUpRecord& record = setups_[current_setup_];
    if (const auto ref = attribute("pntRef"); ref && record.set_up.station.empty())
      record.set_up.station = *ref;
    const long at = line();
    const std::vector<double> values = coordinates(element_text());
    if (values.size() >= 2)
      sink_.known_point({record.set_up.station, values[0] * length_scale_,
                         values[1] * length_scale_,
                         values.size() > 2 ? values[2] * length_scale_ : 0, at});
  }

  void backsight() {
    if (current_setup_.empty()) return;
    FieldBacksight b;
    b.line = line();
    b.direction = angle("circle");
    setups_[current_setup_].backsights.push_back(b);
  }

  void backsight_point() {
    if (current_setup_.empty() || !in_backsight_) return;
    auto& backsights = setups_[current_setup_].backsights;
    if (backsights.empty()) return;
    backsights.back().point =
        attribute("name").value_or(attribute("pntRef").value_or(attribute("desc").value_or("")));
  }

  void emit(SetUpRecord& record) {
    record.emitted = true;
    sink_.set_up(record.set_up);
    for (const FieldBacksight& b : record.backsights)
      if (!b.point.empty()) sink_.backsight(b);
  }

  void raw_observation() {
    const std::string setup = attribute("setupID").value_or(group_setup_);
    if (!setup.empty() && setup != emitted_setup_) {
      const auto found = setups_.find(setup);
      if (found == setups_.end())
        fault("RawObservation of setupID " + setup + ", which no InstrumentSetup has");
      emit(found->second);
      emitted_setup_ = setup;
    }
    FieldObservation o;
    o.line = line();
    const auto horizontal = angle("horizAngle");
    o.horizontal = horizontal ? *horizontal : angle("azimuth").value_or(0);
    o.zenith = angle("zenithAngle");
    o.slope = length("slopeDistance");
    if (!o.slope) {
      if (const auto hd = length("horizDistance")) {
        double slope = 0, zenith = 0;
        slope_from_horizontal(*hd, length("vertDistance").value_or(0), slope, zenith);
        o.slope = slope;
        if (!o.zenith) o.zenith = zenith;
      }
    }
    if (o.slope && !o.zenith) fault("RawObservation without zenithAngle (or vertDistance)");
    o.target_height = length("targetHeight");
    if (const auto face = attribute("directFace")) o.face = *face == "false" ? 2 : 1;
    // A zenith angle made from the distances is a face-one angle.
    if (o.face == 2 && !angle("zenithAngle") && o.zenith) o.zenith = 360 - *o.zenith;
    o.backsight = group_backsight_ || attribute("purpose").value_or("") == "backsight";
    o.code = std::string(trim(attribute("desc").value_or("")));
    observation_ = o;
  }

  void target_point() {
    const auto point = attribute("name");
    const auto ref = attribute("pntRef");
    const auto desc = attribute("desc");
    if (point)
      observation_->point = *point;
    else if (ref)
      observation_->point = *ref;
    else if (desc)
      observation_->point = *desc;
    if (const auto code = attribute("code"))
      observation_->code = *code;
    else if ((point || ref) && desc && observation_->code.empty())
      observation_->code = *desc;
  }

  void finish_observation() {
    observation_->point = std::string(trim(observation_->point));
    sink_.observation(*observation_);
    observation_.reset();
  }

  FieldText& text_;
  FieldSink& sink_;
  xmlTextReaderPtr reader_ = nullptr;
  AngleUnit angles_ = AngleUnit::degrees;
  bool radians_ = false;
  double length_scale_ = 1;
  std::map<std::string, SetUpRecord> setups_;
  std::string current_setup_;
  std::string group_setup_;
  bool group_backsight_ = false;
  std::string emitted_setup_;
  bool in_backsight_ = false;
  std::optional<FieldObservation> observation_;
  std::vector<std::pair<std::string, std::string>> attributes_;
};

}  // namespace

void read_landxml(FieldText& text, FieldSink& sink) { LandXmlReader(text, sink).run(); }

}  // namespace survey::companion
