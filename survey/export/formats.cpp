#include "survey/export/formats.h"

#include <utility>

#include "common/text.h"

namespace survey::companion {

std::optional<ExportFormat> format_named(std::string name) {
  name = ascii_lower_case(name);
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

ExportFormat export_format(const std::filesystem::path& destination,
                           const std::optional<std::string>& named) {
  std::string format = destination.extension().string();
  if (!format.empty()) format.erase(0, 1);
  if (named) format = *named;
  const auto found = format_named(format);
  if (!found)
    throw UsageError(format.empty() ? "OUT has no extension: give -f FORMAT"
                                    : "unknown format \"" + format + "\"");
  return *found;
}

std::string output_crs(const ExportSettings& settings) {
  if (settings.format == ExportFormat::geojson || settings.format == ExportFormat::kml)
    return "EPSG:4326";
  return settings.to_crs.empty() ? settings.crs : settings.to_crs;
}

std::vector<std::string> output_set(ExportFormat format, const std::filesystem::path& destination) {
  const std::string name = destination.filename().string();
  std::vector<std::string> set = {name};
  if (format == ExportFormat::gpkg)
    for (const char* journal : {"-journal", "-wal", "-shm"}) set.push_back(name + journal);
  if (format == ExportFormat::shp) {
    const std::string stem = destination.stem().string();
    for (const std::string& layer : {stem, stem + "_lines", stem + "_stations", stem + "_ros"})
      for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx"})
        set.push_back(layer + ext);
  }
  return set;
}

}  // namespace survey::companion
