// LandXML 1.2 for civil design software: the points as CgPoints (name =
// point number, code, desc, "N E Z"), each line a PlanFeature whose
// CoordGeom runs Line by Line through the points it refers to, and the
// coordinate system named when it is known.
#include <chrono>
#include <ctime>
#include <pugixml.hpp>
#include <sstream>

#include "survey/export/formats.h"
#include "survey/grid/transform.h"

namespace survey::companion {

namespace {

class LandXmlWriter : public ExportWriter {
 public:
  LandXmlWriter(const ExportSettings& settings, StagedOutput& staging)
      : settings_(settings), layer_(staging.layer()), path_(staging.staged_destination()) {
    const std::string grid = settings.to_crs.empty() ? settings.crs : settings.to_crs;
    if (!settings.to_crs.empty())
      transform_ =
          std::make_unique<GridTransform>(settings.crs, settings.to_crs, settings.allow_ballpark);
    pugi::xml_node decl = doc_.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    root_ = doc_.append_child("LandXML");
    root_.append_attribute("xmlns") = "http://www.landxml.org/schema/LandXML-1.2";
    root_.append_attribute("version") = "1.2";
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
    std::strftime(time, sizeof time, "%H:%M:%S", &utc);
    root_.append_attribute("date") = date;
    root_.append_attribute("time") = time;
    pugi::xml_node metric = root_.append_child("Units").append_child("Metric");
    metric.append_attribute("linearUnit") = "meter";
    metric.append_attribute("areaUnit") = "squareMeter";
    metric.append_attribute("volumeUnit") = "cubicMeter";
    metric.append_attribute("angularUnit") = "decimal degrees";
    if (!grid.empty()) {
      pugi::xml_node crs = root_.append_child("CoordinateSystem");
      crs.append_attribute("name") = grid.c_str();
      if (grid.rfind("EPSG:", 0) == 0) crs.append_attribute("epsgCode") = grid.substr(5).c_str();
    }
    pugi::xml_node application = root_.append_child("Application");
    application.append_attribute("name") = "survey";
    application.append_attribute("manufacturer") = "Survey pipeline";
    points_ = root_.append_child("CgPoints");
    features_ = root_.append_child("PlanFeatures");
    features_.append_attribute("name") = "lines";
  }

  void station(const JobStation&) override {}

  void point(const NehPoint& p) override {
    GridPoint g{p.easting, p.northing, p.height};
    if (transform_) g = transform_->apply(g);
    pugi::xml_node node = points_.append_child("CgPoint");
    node.append_attribute("name") = std::to_string(p.number).c_str();
    node.append_attribute("code") = number_text_exact(p.code).c_str();
    node.append_attribute("desc") = utf8_text(p.description).c_str();
    node.text() =
        (number_text_exact(g.y) + " " + number_text_exact(g.x) + " " + number_text_exact(g.z))
            .c_str();
  }

  void line(const Polyline& l) override {
    if (l.points.size() < 2) return;
    pugi::xml_node feature = features_.append_child("PlanFeature");
    ++features_written_;
    feature.append_attribute("name") =
        (utf8_text(l.description) + " " + std::to_string(l.points.front().number)).c_str();
    feature.append_attribute("code") = number_text_exact(l.code).c_str();
    feature.append_attribute("desc") = utf8_text(l.description).c_str();
    pugi::xml_node geometry = feature.append_child("CoordGeom");
    for (std::size_t k = 1; k < l.points.size(); ++k) {
      pugi::xml_node segment = geometry.append_child("Line");
      segment.append_child("Start").append_attribute("pntRef") =
          std::to_string(l.points[k - 1].number).c_str();
      segment.append_child("End").append_attribute("pntRef") =
          std::to_string(l.points[k].number).c_str();
    }
  }

  void finish() override {
    if (features_written_ == 0) root_.remove_child(features_);
    std::ostringstream text;
    doc_.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    OutputFile file(layer_, path_);
    file.write(text.str());
    file.close();
  }

 private:
  const ExportSettings& settings_;
  FileLayer& layer_;
  std::filesystem::path path_;
  std::unique_ptr<GridTransform> transform_;
  pugi::xml_document doc_;
  pugi::xml_node root_, points_, features_;
  int features_written_ = 0;
};

}  // namespace

std::unique_ptr<ExportWriter> landxml_writer(const ExportSettings& settings,
                                             StagedOutput& staging) {
  return std::make_unique<LandXmlWriter>(settings, staging);
}

}  // namespace survey::companion
