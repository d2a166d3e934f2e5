#include "survey/io/linework.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "common/code_table.h"
#include "common/job_files.h"
#include "common/neh_point.h"
#include "common/random_file.h"
#include "common/text.h"
#include "common/text_file.h"
#include "export/dorvanti.h"
#include "platform/cp437.h"
#include "platform/tool_error.h"
#include "reduce/reduction.h"
#include "survey/io/files.h"

namespace survey::companion {

namespace fs = std::filesystem;

std::vector<fs::path> linework_inputs(FileSystem& files, const LineworkSource& source) {
  const fs::path codes = source.codes.empty() ? source.neh.parent_path() : source.codes;
  return {source.neh, source.job, find_in_folder(files, codes, "PCOD.TXT"),
          find_in_folder(files, codes, "ACBK.TXT")};
}

namespace {

CodeTable load_table(FileLayer& layer, const fs::path& folder, std::string_view name) {
  const fs::path path = find_in_folder(layer.system, folder, std::string(name));
  try {
    TextFile file = TextFile::open_path(path, TextFile::Mode::input, layer.system);
    return read_code_table(file);
  } catch (const ToolError& e) {
    if (e.number() == err::kInputPastEnd)
      throw FileError(path.string() + ": fewer than " + std::to_string(kCodeTableEntries) +
                      " comma-separated texts");
    throw FileError(file_fault_words(e.number(), path, layer.system));
  }
}

std::vector<JobStation> read_job_stations(FileLayer& layer, const LineworkSource& source) {
  const std::string bytes = read_file(layer, source.job);
  std::vector<JobStation> stations;
  long long next_point = source.job_first;
  for (std::size_t at = 0; at + kFrdRecordLength <= bytes.size(); at += kFrdRecordLength) {
    const Station s =
        station_from_frd(decode<FrdRecord>(std::string_view(bytes.data() + at, kFrdRecordLength)));
    if (!std::isfinite(s.point_count) || s.point_count < 0 || s.point_count > 1e12)
      throw FileError(source.job.string() + ": station " + std::to_string(stations.size() + 1) +
                      " has no usable point count");
    JobStation station;
    station.name = trim_right_blanks(s.station_name);
    station.northing = s.station_northing;
    station.easting = s.station_easting;
    station.height = s.station_height;
    station.bearing_correction = s.bearing_correction;
    station.first_point = next_point;
    station.point_count = std::llround(s.point_count);
    next_point += station.point_count;
    stations.push_back(station);
  }
  return stations;
}

// Record numbers before which a line left open ends: the first point of
// every station and the record after the last one's points.
std::vector<long long> station_breaks(const std::vector<JobStation>& stations) {
  std::vector<long long> breaks;
  for (const JobStation& s : stations) breaks.push_back(s.first_point);
  if (!stations.empty())
    breaks.push_back(stations.back().first_point + stations.back().point_count);
  return breaks;
}

// The NEH file read record by record, a piece of records at a time.
class NehReader {
 public:
  NehReader(FileLayer& layer, const fs::path& path)
      : files_(layer.system), path_(path), file_(layer, path) {
    const std::uint64_t size = file_.size();
    if (size % kNehRecordLength != 0)
      throw FileError(path.string() + ": damaged: it ends in a part-record of " +
                      std::to_string(size % kNehRecordLength) + " bytes");
    records_ = static_cast<long long>(size / kNehRecordLength);
  }
  long long records() const { return records_; }
  NehRecord next(long long number) {
    if (at_ == piece_.size()) fill();
    const NehRecord r = decode<NehRecord>(std::string_view(piece_).substr(at_, kNehRecordLength));
    at_ += kNehRecordLength;
    if (!std::isfinite(r.stored_northing) || !std::isfinite(r.stored_easting) ||
        !std::isfinite(r.stored_height))
      throw FileError(path_.string() + ": damaged: record " + std::to_string(number) +
                      " holds a value that is no number");
    return r;
  }

 private:
  static constexpr std::size_t kPiece = 2048 * kNehRecordLength;
  void fill() {
    piece_.resize(kPiece);
    std::size_t filled = 0;
    while (filled < kPiece) {
      const std::size_t n = file_.read(piece_.data() + filled, kPiece - filled);
      if (n == 0) break;
      filled += n;
    }
    // The size was read when the file was opened, under the shared lock
    // that keeps writers out; a file that ends earlier now was cut under it.
    filled -= filled % kNehRecordLength;
    if (filled == 0) file_fault(err::kInputPastEnd, path_, files_);
    piece_.resize(filled);
    at_ = 0;
  }

  FileSystem& files_;
  fs::path path_;
  InputFile file_;
  std::string piece_;
  std::size_t at_ = 0;
  long long records_ = 0;
};

NehPoint neh_point(const NehRecord& record, long long number, const CodeTable& pcod,
                   const CodeTable& acbk) {
  const StoredPoint stored = decode_neh_record(record);
  const ExportPoint p = export_decoded_point(stored, static_cast<double>(number), pcod, acbk);
  NehPoint point;
  point.number = number;
  point.northing = p.northing;
  point.easting = p.easting;
  point.height = p.height;
  point.code = p.code;
  point.description = p.code_text;
  point.abbreviation = p.alt_code_text;
  point.special = stored.special;
  point.marked = stored.line_mark;
  return point;
}

// The warnings of a job or a range of records that runs past the end of
// the NEH file: a wrong --first, or the NEH file of another job.
void warn_past_the_end(const LineworkSource& source, const std::vector<JobStation>& stations,
                       long long records, const LineworkSink& sink) {
  const std::string holds = source.neh.string() + " holds only " + std::to_string(records) +
                            (records == 1 ? " record" : " records");
  for (const JobStation& s : stations) {
    const long long end = s.first_point + s.point_count - 1;
    if (s.point_count > 0 && end > records) {
      sink.warning("warning: station " + trim_blanks(s.name) + " of " + source.job.string() +
                   " ends at NEH record " + std::to_string(end) + ", but " + holds +
                   ": check --first (the job's first point is record " +
                   std::to_string(source.job_first) + ")");
      break;
    }
  }
  const bool bounded = source.to < std::numeric_limits<long long>::max();
  if ((bounded ? source.to : source.from) > records)
    sink.warning("warning: --points " + std::to_string(source.from) + "-" +
                 (bounded ? std::to_string(source.to) : std::string()) +
                 " runs past the end of the NEH file: " + holds);
}

}  // namespace

void trace_linework(FileLayer& layer, const LineworkSource& source, const LineworkSink& sink) {
  const fs::path codes = source.codes.empty() ? source.neh.parent_path() : source.codes;
  NehReader neh(layer, source.neh);
  const CodeTable pcod = load_table(layer, codes, kPointCodeTableName);
  const CodeTable acbk = load_table(layer, codes, kAltCodeTableName);
  std::vector<JobStation> stations;
  if (!source.job.empty()) stations = read_job_stations(layer, source);
  warn_past_the_end(source, stations, neh.records(), sink);
  for (const JobStation& s : stations) sink.station(s);
  const std::vector<long long> breaks = station_breaks(stations);
  auto next_break = breaks.begin();

  Polyline line;
  bool open = false;
  auto finish = [&](bool by_mark) {
    line.ended_by_mark = by_mark;
    if (!line.points.empty()) sink.line(line);
    open = false;
  };
  const long long last = std::min(neh.records(), source.to);
  for (long long r = 1; r <= last; ++r) {
    const NehRecord record = neh.next(r);
    for (; next_break != breaks.end() && *next_break <= r; ++next_break)
      if (*next_break == r && open) finish(false);
    if (record.stored_northing == 0) continue;  // a free record
    const NehPoint point = neh_point(record, r, pcod, acbk);
    const bool in_range = r >= source.from;
    if (in_range) sink.point(point);
    if (!open && point.marked) {
      open = true;
      line.code = point.code;
      line.description = point.description;
      line.abbreviation = point.abbreviation;
      line.points.clear();
      line.continued = false;
      if (in_range) line.points.push_back(point);
    } else if (open) {
      if (in_range) line.points.push_back(point);
      if (point.marked) {
        finish(true);
      } else if (line.points.size() >= kLinePiecePoints) {
        sink.line(line);  // a piece, ended_by_mark false
        line.points.erase(line.points.begin(), line.points.end() - 1);
        line.continued = true;
      }
    }
  }
  if (open) finish(false);
}

void trace_linework(const LineworkSource& source, const LineworkSink& sink) {
  FileLayer layer{host_file_system(),
                  [](const std::string& line) { std::cerr << line << std::endl; }};
  trace_linework(layer, source, sink);
}

Linework read_linework(const LineworkSource& source) {
  FileLayer layer{host_file_system(),
                  [](const std::string& line) { std::cerr << line << std::endl; }};
  return read_linework(layer, source);
}

Linework read_linework(FileLayer& layer, const LineworkSource& source) {
  Linework all;
  trace_linework(layer, source,
                 {[&](const JobStation& s) { all.stations.push_back(s); },
                  [&](const NehPoint& p) { all.points.push_back(p); },
                  [&](const Polyline& l) { all.lines.push_back(l); }});
  return all;
}

std::string trimmed(const std::string& text) { return trim_blanks(text); }

void MarksAcrossCodes::line(const Polyline& l) {
  if (!l.ended_by_mark || l.points.size() < 2 || l.points.back().code == l.code) return;
  constexpr std::size_t kNamed = 5;
  if (++count_ <= static_cast<long long>(kNamed))
    lines_.push_back(trim_blanks(l.description) + " " + std::to_string(l.points.front().number) +
                     "-" + std::to_string(l.points.back().number));
}

std::vector<std::string> MarksAcrossCodes::warning() const {
  if (count_ == 0) return {};
  std::string named;
  for (const std::string& l : lines_) named += (named.empty() ? "" : ", ") + l;
  if (count_ > static_cast<long long>(lines_.size()))
    named += " and " + std::to_string(count_ - static_cast<long long>(lines_.size())) + " more";
  return {"warning: " + std::string(count_ == 1 ? "line " : "lines ") + named +
              (count_ == 1 ? " ends" : " end") +
              " on a point of another code: a line left open at a station's end may have "
              "joined the lines after it wrongly",
          "warning: --job JOB gives the stations, where such a line ends"};
}

LabelParts labels_option(const std::string& list) {
  LabelParts parts{false, false, false};
  if (list == "none") return parts;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string part = list.substr(start, comma - start);
    if (part == "number")
      parts.number = true;
    else if (part == "height")
      parts.height = true;
    else if (part == "description")
      parts.description = true;
    else
      throw UsageError("--labels takes number, height, description or none, not \"" + part + "\"");
    start = comma + 1;
  }
  return parts;
}

std::string label_text(long long number, double height, const std::string& description,
                       const LabelParts& parts) {
  std::string text;
  auto add = [&](const std::string& piece) {
    if (piece.empty()) return;
    if (!text.empty()) text += ' ';
    text += piece;
  };
  if (parts.number) add(std::to_string(number));
  if (parts.height) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", height);
    add(buffer);
  }
  if (parts.description) add(trimmed(description));
  return text;
}

fs::path job_file(FileSystem& files, const std::string& job) { return find_job(files, job).frd; }

fs::path job_file(const std::string& job) { return job_file(host_file_system(), job); }

}  // namespace survey::companion
