// LandXML 1.2 surveys, read as a stream of elements (libxml2's SAX
// parser, fed a block at a time), so that a file of any size takes the same
// memory and no tree is built:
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
#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "survey/import/field_text.h"
#include "survey/import/importer.h"

namespace survey::companion {

namespace {

struct SetUpRecord {
  FieldSetUp set_up;
  std::vector<FieldBacksight> backsights;
  bool emitted = false;
};

class LandXmlReader {
 public:
  LandXmlReader(FieldText& text, FieldSink& sink) : text_(text), sink_(sink) {}
  ~LandXmlReader() {
    if (parser_) xmlFreeParserCtxt(parser_);
  }

  void run() {
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &LandXmlReader::on_start;
    handler.endElementNs = &LandXmlReader::on_end;
    handler.characters = &LandXmlReader::on_characters;
    std::vector<char> block(1 << 16);
    std::size_t count = text_.read_bytes(block.data(), block.size());
    parser_ = xmlCreatePushParserCtxt(&handler, this, block.data(), static_cast<int>(count),
                                      text_.name().c_str());
    if (!parser_) text_.fault("cannot start reading the XML");
    xmlCtxtUseOptions(
        parser_, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES);
    int status = 0;
    while (status == 0 && !failure_) {
      count = text_.read_bytes(block.data(), block.size());
      status = xmlParseChunk(parser_, block.data(), static_cast<int>(count), count == 0);
      if (count == 0) break;
    }
    if (failure_) std::rethrow_exception(failure_);
    if (status != 0 || !parser_->wellFormed) fault("not well-formed XML");
    for (auto& [id, record] : setups_)
      if (!record.emitted) emit(record);
  }

 private:
  // The parser's callbacks: a fault is kept and the parser stopped, since
  // no exception may cross the parser's own C frames.
  template <class F>
  static void guarded(void* self, F&& work) {
    auto* reader = static_cast<LandXmlReader*>(self);
    if (reader->failure_) return;
    try {
      work(*reader);
    } catch (...) {
      reader->failure_ = std::current_exception();
      xmlStopParser(reader->parser_);
    }
  }
  static void on_start(void* self, const xmlChar* local, const xmlChar*, const xmlChar*, int,
                       const xmlChar**, int attribute_count, int, const xmlChar** attributes) {
    guarded(self, [&](LandXmlReader& r) { r.start(as_text(local), attribute_count, attributes); });
  }
  static void on_end(void* self, const xmlChar* local, const xmlChar*, const xmlChar*) {
    guarded(self, [&](LandXmlReader& r) { r.end(as_text(local)); });
  }
  static void on_characters(void* self, const xmlChar* text, int length) {
    auto* reader = static_cast<LandXmlReader*>(self);
    if (reader->collecting_)
      reader->text_buffer_.append(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(length));
  }
  static std::string_view as_text(const xmlChar* text) {
    return text ? reinterpret_cast<const char*>(text) : "";
  }

  [[noreturn]] void fault(const std::string& what) const {
    throw ImportFault(text_.name() + " line " + std::to_string(line()) + ": " + what);
  }

  // The line of the start tag being read.
  long line() const { return parser_ ? xmlSAX2GetLineNumber(parser_) : 0; }

  // Each attribute is five pointers: local name, prefix, URI, value and the
  // value's end.
  void take_attributes(int count, const xmlChar** attributes) {
    attributes_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const xmlChar** a = attributes + 5 * i;
      attributes_[static_cast<std::size_t>(i)].first.assign(reinterpret_cast<const char*>(a[0]));
      attributes_[static_cast<std::size_t>(i)].second.assign(reinterpret_cast<const char*>(a[3]),
                                                             static_cast<std::size_t>(a[4] - a[3]));
    }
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

  void start(std::string_view element, int attribute_count, const xmlChar** attributes) {
    take_attributes(attribute_count, attributes);
    if (element == "Metric" || element == "Imperial") return units();
    if (element == "CgPoint" || element == "InstrumentPoint") {
      collecting_ = true;
      text_buffer_.clear();
      text_line_ = line();
      point_name_ = attribute("name").value_or(attribute("oID").value_or(""));
      if (element == "InstrumentPoint") instrument_point();
      return;
    }
    if (element == "InstrumentSetup") return instrument_setup();
    if (element == "Backsight") {
      backsight();
      in_backsight_ = true;
      return;
    }
    if (element == "BacksightPoint") return backsight_point();
    if (element == "ObservationGroup") {
      group_setup_ = attribute("setupID").value_or("");
      group_backsight_ = attribute("purpose").value_or("") == "backsight";
      return;
    }
    if (element == "RawObservation") return raw_observation();
    if (element == "TargetPoint" && observation_) return target_point();
    if (element == "Property" && observation_ && observation_->code.empty())
      observation_->code = std::string(trim(attribute("value").value_or("")));
  }

  void end(std::string_view element) {
    if (element == "CgPoint") return cg_point();
    if (element == "InstrumentPoint") return instrument_coordinates();
    if (element == "RawObservation" && observation_) return finish_observation();
    if (element == "InstrumentSetup") current_setup_.clear();
    if (element == "ObservationGroup") group_setup_.clear();
    if (element == "Backsight") in_backsight_ = false;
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
    collecting_ = false;
    const std::vector<double> values = coordinates(text_buffer_);
    if (point_name_.empty() || values.size() < 2) return;
    sink_.known_point({std::string(trim(point_name_)), values[0] * length_scale_,
                       values[1] * length_scale_, values.size() > 2 ? values[2] * length_scale_ : 0,
                       text_line_});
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
  }

  void instrument_coordinates() {
    collecting_ = false;
    if (current_setup_.empty()) return;
    const SetUpRecord& record = setups_[current_setup_];
    const std::vector<double> values = coordinates(text_buffer_);
    if (values.size() >= 2)
      sink_.known_point({record.set_up.station, values[0] * length_scale_,
                         values[1] * length_scale_,
                         values.size() > 2 ? values[2] * length_scale_ : 0, text_line_});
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
  xmlParserCtxtPtr parser_ = nullptr;
  std::exception_ptr failure_;
  bool collecting_ = false;
  std::string text_buffer_;
  std::string point_name_;
  long text_line_ = 0;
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
