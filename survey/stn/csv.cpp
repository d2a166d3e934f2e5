#include "survey/stn/csv.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "common/job_files.h"
#include "common/random_file.h"
#include "platform/host_file.h"
#include "platform/tool_error.h"

namespace survey::companion {

namespace {

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto comma = line.find(',');
    fields.push_back(trim(line.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

// The whole field as a finite decimal number, or false.
bool read_number(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string shortest_text(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 64 characters hold every double
  return std::string(buffer, end);
}

}  // namespace

std::vector<StationCoordinates> parse_station_csv(std::string_view csv) {
  std::vector<StationCoordinates> stations;
  int line_number = 0;
  while (!csv.empty()) {
    const auto end = csv.find('\n');
    const std::string_view line = csv.substr(0, end);
    csv.remove_prefix(end == std::string_view::npos ? csv.size() : end + 1);
    ++line_number;
    if (trim(line).empty()) continue;
    const std::vector<std::string_view> fields = split_fields(line);
    const std::string where = "line " + std::to_string(line_number) + ": ";
    if (fields.size() != 4)
      throw CsvError(where + "expected name,northing,easting,height, found " +
                     std::to_string(fields.size()) + " fields");
    StationCoordinates s;
    s.name = std::string(fields[0]);
    const bool numbers = read_number(fields[1], s.northing) && read_number(fields[2], s.easting) &&
                         read_number(fields[3], s.height);
    if (!numbers) {
      if (stations.empty() && line_number == 1) continue;  // the header line
      throw CsvError(where + "northing, easting and height must be decimal numbers");
    }
    if (s.name.empty()) throw CsvError(where + "the point has no name");
    if (s.name.size() > kStnNameWidth)
      throw CsvError(where + "name \"" + s.name + "\" is longer than 8 characters; " +
                     "the raw reader could never match it");
    stations.push_back(s);
  }
  return stations;
}

std::string station_csv(const std::vector<StationCoordinates>& stations) {
  std::string csv = "name,northing,easting,height\n";
  for (const StationCoordinates& s : stations) {
    csv += std::string(trim(s.name)) + "," + shortest_text(s.northing) + "," +
           shortest_text(s.easting) + "," + shortest_text(s.height) + "\n";
  }
  return csv;
}

std::string stn_record_bytes(const StationCoordinates& station) { return encode(station); }

std::vector<StationCoordinates> stn_records(std::string_view bytes) {
  std::vector<StationCoordinates> stations;
  for (std::size_t at = 0; at + kStnRecordLength <= bytes.size(); at += kStnRecordLength)
    stations.push_back(decode<StationCoordinates>(bytes.substr(at, kStnRecordLength)));
  return stations;
}

void write_stn_file(const std::filesystem::path& path,
                    const std::vector<StationCoordinates>& stations) {
  (void)host_file_system().remove(path);  // a fresh file; none there is fine
  RandomFile stn = RandomFile::open_path(path, kStnRecordLength);
  double record = 1;
  for (const StationCoordinates& s : stations) write_record(stn, record++, s);
  stn.close();
}

std::vector<StationCoordinates> read_stn_file(const std::filesystem::path& path) {
  int error = 0;
  HostFile in = HostFile::open(path, HostFile::Access::read, error);
  if (error != 0) error_stop(error);
  std::string bytes;
  char block[4096];
  for (std::size_t count = 0;; bytes.append(block, count)) {
    if (const int failed = in.read(block, sizeof block, count)) error_stop(failed);
    if (count == 0) break;
  }
  return stn_records(bytes);
}

}  // namespace survey::companion
