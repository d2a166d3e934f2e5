#include "survey/export/formats.h"

#include <cctype>
#include <utility>

namespace survey::companion {

std::optional<ExportFormat> format_named(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, ExportFormat> names[] = {
      {"csv", ExportFormat::csv},        {"dxf", ExportFormat::dxf},
      {"gpkg", ExportFormat::gpkg},      {"geojson", ExportFormat::geojson},
      {"json", ExportFormat::geojson},   {"kml", ExportFormat::kml},
      {"shp", ExportFormat::shp},        {"xml", ExportFormat::landxml},
      {"landxml", ExportFormat::landxml}};
  for (const auto& [n, format] : names)
    if (name == n) return format;
  return std::nullopt;
}

}  // namespace survey::companion
