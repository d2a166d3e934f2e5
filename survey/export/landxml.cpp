// LandXML 1.2 for civil design software: the job's stations as CgPoints of
// their own (the group "stations": name = station name, desc "station"),
// the points as CgPoints (name = point number, code, desc, "N E Z"), each
// line a PlanFeature whose
// CoordGeom runs Line by Line through the points it refers to, and the
// coordinate system named when it is known.
//
// Written as it comes, so memory stays flat with the number of points: the
// CgPoints go straight into the file, the PlanFeatures (which follow all
// the points in the document) into a scratch file of the staging folder,
// copied after the points at the end.
#include <chrono>
#include <ctime>
#include <optional>

#include "common/text.h"
#include "survey/export/formats.h"
namespace survey::companion {

namespace {

// A text for an attribute's value or an element's content.
std::string xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        // No other control character is allowed in XML 1.0.
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

std::string attribute(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + xml_text(value) + "\"";
}

std::string utc_now(const char* format) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

class LandXmlWriter : public ExportWriter {
 public:
  LandXmlWriter(const ExportSettings& settings, StagedOutput& staging)
      : layer_(staging.layer()),
        file_(layer_, staging.staged_destination()),
        features_path_(staging.scratch(settings.destination.filename().string() + ".features")),
        features_(layer_, features_path_) {
    const std::string grid = output_crs(settings);
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LandXML" +
                       attribute("xmlns", "http://www.landxml.org/schema/LandXML-1.2") +
                       attribute("version", "1.2") + attribute("date", utc_now("%Y-%m-%d")) +
                       attribute("time", utc_now("%H:%M:%S")) + ">\n";
    head += "  <Units>\n    <Metric" + attribute("linearUnit", "meter") +
            attribute("areaUnit", "squareMeter") + attribute("volumeUnit", "cubicMeter") +
            attribute("angularUnit", "decimal degrees") + " />\n  </Units>\n";
    if (!grid.empty()) {
      head += "  <CoordinateSystem" + attribute("name", grid);
      if (grid.rfind("EPSG:", 0) == 0) head += attribute("epsgCode", grid.substr(5));
      head += " />\n";
    }
    head += "  <Application" + attribute("name", "survey") +
            attribute("manufacturer", "Survey pipeline") + " />\n";
    file_.write(head);
  }

  // The stations come before any point, then the ROs, each in a group of
  // its own.
  void station(const JobStation& s, const GridPoint& at) override {
    file_.write(enter("stations") + "    <CgPoint" + attribute("name", utf8_text(s.name)) +
                attribute("desc", "station") + ">" + position(at) + "</CgPoint>\n");
  }

  void ro(const StationCoordinates& r, const GridPoint& at) override {
    file_.write(enter("ros") + "    <CgPoint" + attribute("name", utf8_text(r.name)) +
                attribute("desc", "RO") + ">" + position(at) + "</CgPoint>\n");
  }

  void point(const NehPoint& p, const GridPoint& at) override {
    ++points_;
    file_.write(enter("") + "    <CgPoint" + attribute("name", std::to_string(p.number)) +
                attribute("code", shortest_text(p.code)) +
                attribute("desc", utf8_text(p.description)) + ">" + position(at) + "</CgPoint>\n");
  }

  void line(const Polyline& l, std::span<const GridPoint>) override {
    if (l.points.size() < 2) return;
    ++features_written_;
    const std::string desc = utf8_text(l.description);
    std::string out = "    <PlanFeature" +
                      attribute("name", desc + " " + std::to_string(l.points.front().number)) +
                      attribute("code", shortest_text(l.code)) + attribute("desc", desc) +
                      ">\n      <CoordGeom>\n";
    for (std::size_t k = 1; k < l.points.size(); ++k)
      out += "        <Line>\n          <Start pntRef=\"" + std::to_string(l.points[k - 1].number) +
             "\" />\n          <End pntRef=\"" + std::to_string(l.points[k].number) +
             "\" />\n        </Line>\n";
    out += "      </CoordGeom>\n    </PlanFeature>\n";
    features_.write(out);
  }

  void finish() override {
    features_.close();
    if (points_ == 0)
      file_.write((group_ ? "  </CgPoints>\n" : "") + std::string("  <CgPoints />\n"));
    else
      file_.write("  </CgPoints>\n");
    if (features_written_ > 0) {
      file_.write("  <PlanFeatures name=\"lines\">\n");
      append_file(layer_, features_path_, file_);
      file_.write("  </PlanFeatures>\n");
    }
    file_.write("</LandXML>\n");
    file_.close();
  }

 private:
  static std::string position(const GridPoint& at) {
    return shortest_text(at.y) + " " + shortest_text(at.x) + " " + shortest_text(at.z);
  }
  // The text that closes the group open and opens `group` (the points'
  // group unnamed, left open for the caller); empty when it is open.
  std::string enter(const std::string& group) {
    if (group_ && *group_ == group) return "";
    std::string out = group_ ? "  </CgPoints>\n" : "";
    group_ = group;
    if (group.empty()) return out + "  <CgPoints>\n";
    return out + "  <CgPoints" + attribute("name", group) + ">\n";
  }

  FileLayer& layer_;
  OutputFile file_;
  std::filesystem::path features_path_;
  OutputFile features_;
  long long points_ = 0;
  std::optional<std::string> group_;  // the CgPoints group open
  long long features_written_ = 0;
};

}  // namespace

std::unique_ptr<ExportWriter> landxml_writer(const ExportSettings& settings,
                                             StagedOutput& staging) {
  return std::make_unique<LandXmlWriter>(settings, staging);
}

}  // namespace survey::companion
