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

std::vector<std::string> output_set(ExportFormat format, const std::filesystem::path& destination) {
  const std::string name = destination.filename().string();
  std::vector<std::string> set = {name};
  if (format == ExportFormat::gpkg)
    for (const char* journal : {"-journal", "-wal", "-shm"}) set.push_back(name + journal);
  if (format == ExportFormat::shp) {
    const std::string stem = destination.stem().string();
    for (const std::string& layer : {stem, stem + "_lines", stem + "_stations"})
      for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx"})
        set.push_back(layer + ext);
  }
  return set;
}

}  // namespace survey::companion
