// The DXF drawing of `survey export`, in the R12 form every CAD program
// reads (AC1009): each point a 3D POINT on the layer named after its
// description, a special point ringed by a CIRCLE on the layer SPECIAL
// (one point, marked), the labels as TEXT on the layer LABELS, each line a
// 3D POLYLINE (flag 8) with its VERTEX entities (flag 32) on its
// description's layer, and the job's stations as POINTs named by a TEXT on
// the layer STATIONS. Layer names are at most 31 characters, as R12 takes
// them.
//
// The layer table precedes the entities in the file but is known only when
// every point has been seen, so the entities go to a file of their own in
// the staging folder as they come (a point with its label in one write) and
// are copied after the header and the tables at the end; memory stays that
// of the layer names. (GDAL's DXF writer, tried first, keeps every entity's
// handle in memory and took eight times the time of the XYZ export.)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "common/text.h"
#include "platform/cp437.h"
#include "survey/export/formats.h"
#include "survey/grid/transform.h"

namespace survey::companion {

namespace {

constexpr double kLabelHeight = 0.5;  // drawing units: metres on the ground

// One group: its code right-aligned in three columns, then its value.
void group(std::string& out, int code, const std::string& value) {
  std::string c = std::to_string(code);
  out += std::string(c.size() < 3 ? 3 - c.size() : 0, ' ') + c + "\n" + value + "\n";
}

void group(std::string& out, int code, double value) { group(out, code, shortest_text(value)); }

constexpr double kSpecialRadius = 0.25;  // the ring around a special point
constexpr std::size_t kLayerNameLength = 31;
const char* const kOwnLayers[] = {"0", "SPECIAL", "LABELS", "STATIONS", "RO"};

// A DXF string in the drawing's code page, ANSI_1252 (the one every CAD
// program reads): the code tables' CP437 letters that it has (the accented
// Latin ones) are moved to it, the rest (box drawing, Greek) written as the
// drawing's Unicode escape (\U+03B1), control characters as "?".
std::string dxf_text(const std::string& text) {
  std::string clean;
  for (unsigned char c : text) {
    const char32_t u = c < 128 ? c : cp437_to_unicode(c);
    if ((u >= 32 && u < 127) || (u >= 0xA0 && u <= 0xFF)) {
      clean += static_cast<char>(u);
    } else if (u >= 0x100) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\U+%04X", static_cast<unsigned>(u));
      clean += escape;
    } else {
      clean += '?';
    }
  }
  return clean;
}

class DxfWriter : public ExportWriter {
 public:
  DxfWriter(const ExportSettings& settings, StagedOutput& staging)
      : settings_(settings),
        layer_(staging.layer()),
        path_(staging.staged_destination()),
        entities_path_(staging.scratch(settings.destination.filename().string() + ".entities")),
        entities_(layer_, entities_path_) {}

  void station(const JobStation& s, const GridPoint& at) override {
    named_point("STATIONS", s.name, at);
    used_stations_ = true;
  }

  void ro(const StationCoordinates& r, const GridPoint& at) override {
    named_point("RO", r.name, at);
    used_ros_ = true;
  }

  void point(const NehPoint& p, const GridPoint& at) override {
    const GridPoint& g = extend(at);
    const std::string layer = layer_for(p.description);
    std::string out;
    point_entity(out, layer, g);
    if (p.special) {
      group(out, 0, "CIRCLE");
      group(out, 8, "SPECIAL");
      coordinates(out, g);
      group(out, 40, kSpecialRadius);
      used_special_ = true;
    }
    const std::string text = label_text(p.number, p.height, p.description, settings_.labels);
    if (!text.empty()) {
      group(out, 0, "TEXT");
      group(out, 8, "LABELS");
      coordinates(out, g);
      group(out, 40, kLabelHeight);
      group(out, 1, dxf_text(text));
      used_labels_ = true;
    }
    entities_.write(out);
  }

  void line(const Polyline& l, std::span<const GridPoint> at) override {
    if (l.points.size() < 2) return;  // a polyline needs two vertices
    const std::string layer = layer_for(l.description);
    std::string out;
    group(out, 0, "POLYLINE");
    group(out, 8, layer);
    group(out, 66, "1");
    coordinates(out, {0, 0, 0});
    group(out, 70, "8");  // a 3D polyline
    for (const GridPoint& g : at) {
      group(out, 0, "VERTEX");
      group(out, 8, layer);
      coordinates(out, extend(g));
      group(out, 70, "32");  // a vertex of a 3D polyline
    }
    group(out, 0, "SEQEND");
    group(out, 8, layer);
    entities_.write(out);
  }

  void finish() override {
    entities_.close();
    OutputFile file(layer_, path_);
    file.write(header_and_tables());
    // Copied in pieces of whole entities: each piece ends at a line break
    // after which a new entity ("  0") starts.
    append_file(layer_, entities_path_, file, "\n  0\n");
    std::string tail;
    group(tail, 0, "ENDSEC");
    group(tail, 0, "EOF");
    file.write(tail);
    file.close();
  }

 private:
  // The drawing's extents take in `g`.
  const GridPoint& extend(const GridPoint& g) {
    for (int i = 0; i < 3; ++i) {
      const double v = i == 0 ? g.x : i == 1 ? g.y : g.z;
      if (!seen_) min_[i] = max_[i] = v;
      min_[i] = std::min(min_[i], v);
      max_[i] = std::max(max_[i], v);
    }
    seen_ = true;
    return g;
  }

  static void coordinates(std::string& out, const GridPoint& g) {
    group(out, 10, g.x);
    group(out, 20, g.y);
    group(out, 30, g.z);
  }

  static void point_entity(std::string& out, const std::string& layer, const GridPoint& g) {
    group(out, 0, "POINT");
    group(out, 8, layer);
    coordinates(out, g);
  }

  // A POINT and its name as a TEXT, on `layer`.
  void named_point(const char* layer, const std::string& name, const GridPoint& at) {
    const GridPoint& g = extend(at);
    std::string out;
    point_entity(out, layer, g);
    group(out, 0, "TEXT");
    group(out, 8, layer);
    coordinates(out, g);
    group(out, 40, kLabelHeight);
    group(out, 1, dxf_text(trim_blanks(name)));
    entities_.write(out);
  }

  // A valid and unique layer name for each description.
  std::string layer_for(const std::string& description) {
    const std::string text = trim_blanks(description);
    if (auto it = layers_.find(text); it != layers_.end()) return it->second;
    const std::string base = text.empty() ? "NO_DESCRIPTION" : cad_layer_name(text);
    auto own = [](const std::string& n) {
      return std::find(std::begin(kOwnLayers), std::end(kOwnLayers), n) != std::end(kOwnLayers);
    };
    std::string name = base.substr(0, kLayerNameLength);
    for (int n = 2; taken_.contains(name) || own(name); ++n) {
      const std::string suffix = "_" + std::to_string(n);
      name = base.substr(0, kLayerNameLength - suffix.size()) + suffix;
    }
    taken_.insert(name);
    return layers_[text] = name;
  }

  std::string header_and_tables() const {
    std::string out;
    group(out, 0, "SECTION");
    group(out, 2, "HEADER");
    group(out, 9, "$ACADVER");
    group(out, 1, "AC1009");
    group(out, 9, "$DWGCODEPAGE");
    group(out, 3, "ANSI_1252");
    group(out, 9, "$EXTMIN");
    coordinates(out, {min_[0], min_[1], min_[2]});
    group(out, 9, "$EXTMAX");
    coordinates(out, {max_[0], max_[1], max_[2]});
    group(out, 0, "ENDSEC");
    group(out, 0, "SECTION");
    group(out, 2, "TABLES");
    group(out, 0, "TABLE");
    group(out, 2, "LTYPE");
    group(out, 70, "1");
    group(out, 0, "LTYPE");
    group(out, 2, "CONTINUOUS");
    group(out, 70, "0");
    group(out, 3, "Solid line");
    group(out, 72, "65");
    group(out, 73, "0");
    group(out, 40, "0.0");
    group(out, 0, "ENDTAB");
    std::vector<std::string> names = {"0"};
    for (const auto& name : taken_) names.push_back(name);
    if (used_special_) names.push_back("SPECIAL");
    if (used_labels_) names.push_back("LABELS");
    if (used_stations_) names.push_back("STATIONS");
    if (used_ros_) names.push_back("RO");
    group(out, 0, "TABLE");
    group(out, 2, "LAYER");
    group(out, 70, std::to_string(names.size()));
    int colour = 0;
    for (const std::string& name : names) {
      group(out, 0, "LAYER");
      group(out, 2, name);
      group(out, 70, "0");
      group(out, 62, std::to_string(name == "0" ? 7 : 1 + colour++ % 7));
      group(out, 6, "CONTINUOUS");
    }
    group(out, 0, "ENDTAB");
    group(out, 0, "ENDSEC");
    group(out, 0, "SECTION");
    group(out, 2, "ENTITIES");
    return out;
  }

  const ExportSettings& settings_;
  FileLayer& layer_;
  std::filesystem::path path_;
  std::filesystem::path entities_path_;
  OutputFile entities_;
  std::map<std::string, std::string> layers_;  // description -> layer name
  std::set<std::string> taken_;
  bool used_special_ = false, used_labels_ = false, used_stations_ = false, used_ros_ = false,
       seen_ = false;
  double min_[3] = {0, 0, 0}, max_[3] = {0, 0, 0};
};

}  // namespace

std::string cad_layer_name(const std::string& description) {
  std::string name;
  for (unsigned char c : description) {
    const bool kept = std::isalnum(c) || c == '_' || c == '-' || c == '$';
    name += kept && c < 128 ? ascii_upper(static_cast<char>(c)) : '_';
  }
  return name.empty() ? "0" : name;
}

std::unique_ptr<ExportWriter> dxf_writer(const ExportSettings& settings, StagedOutput& staging) {
  return std::make_unique<DxfWriter>(settings, staging);
}

}  // namespace survey::companion
