// The points and lines of an NEH coordinate file, as the reduction listed
// them.
//
// Each NEH record is one point (record n is point number n); a free record
// (stored northing 0) is none. A negative stored northing marks a point that
// starts or ends a line, the same mark for both: on one station, the first
// marked point starts a line, the next marked point ends it, and every point
// between belongs to it, as the reduction's line coding (decode_point_code)
// made them. The reduction also starts every station with no line open, but
// the NEH file does not record where a station begins. With the job's FRD
// file (`job`, its stations' point counts in order, the first one's point
// at NEH record `job_first`) a line left open at a station's end ends at
// that station's last point, as the listing shows it. Without the job the
// marks are paired plainly, across stations; a line still open at the end
// of the file ends at its last point.
//
// Lines are traced over the whole file; `from` and `to` then keep the
// points of those records only, and of each line its points in that range.
//
// Failure: FileError naming the file: a missing or unreadable NEH, FRD or
// code table, an NEH file that ends in a part-record or holds a value that
// is no number (NaN, infinite), a code table of fewer than 60 items.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "survey/io/errors.h"
#include "survey/io/files.h"
#include "survey/io/job.h"

namespace survey::companion {

struct NehPoint {
  long long number = 0;  // the NEH record number
  double northing = 0;
  double easting = 0;
  double height = 0;
  double code = 0;           // the two-digit code
  std::string description;   // its PCOD.TXT text
  std::string abbreviation;  // its ACBK.TXT text
  bool special = false;      // the "*" of the listing
  bool marked = false;       // starts or ends a line
};

struct Polyline {
  double code = 0;  // the code and texts of its first point
  std::string description;
  std::string abbreviation;
  std::vector<NehPoint> points;  // in order; within the records asked for
  // False when no marked point ended it: left open at its station's end
  // (or at the end of the file, or cut by the records asked for).
  bool ended_by_mark = false;
  // A line is handed on in pieces of at most kLinePiecePoints points, each
  // starting at the last point of the one before (`continued`), so that a
  // mark never closed holds no more than that in memory.
  bool continued = false;
};

constexpr std::size_t kLinePiecePoints = 10000;

// Without the job's stations, the reader cannot end a line that a station
// left open: its end mark pairs with the next line's start, and every line
// after it shifts by one mark. The sure sign is a line whose marks are on
// points of two different codes (a line keeps its code from mark to mark).
// Fed every finished line, this names them for a warning on standard error.
class MarksAcrossCodes {
 public:
  void line(const Polyline& line);
  // The warning, one line of text without the program's name; empty when
  // every line's marks share its code.
  std::vector<std::string> warning() const;

 private:
  std::vector<std::string> lines_;
  long long count_ = 0;
};

// A station of the job's FRD file.
struct JobStation {
  std::string name;  // blanks on the right removed
  double northing = 0;
  double easting = 0;
  double height = 0;
  double bearing_correction = 0;  // packed DMS, as stored
  long long first_point = 0;      // the NEH record of its first point
  long long point_count = 0;
};

struct LineworkSource {
  std::filesystem::path neh;
  // The folder of PCOD.TXT and ACBK.TXT; empty: the NEH file's folder.
  std::filesystem::path codes;
  // The job's FRD file; empty: no job.
  std::filesystem::path job;
  long long job_first = 1;
  long long from = 1;
  long long to = std::numeric_limits<long long>::max();
};

// What the reader hands on, in this order: the job's stations, then the
// points, each finished line right after its last point. Only the points
// of the line being traced are held, so a file of any size takes the same
// memory.
struct LineworkSink {
  std::function<void(const JobStation&)> station = [](const JobStation&) {};
  std::function<void(const NehPoint&)> point = [](const NehPoint&) {};
  std::function<void(const Polyline&)> line = [](const Polyline&) {};
  // A warning, one line without the program's name, before any station:
  // the job's stations or the records asked for run past the end of the
  // NEH file (its points then are fewer than the job or the range says).
  std::function<void(const std::string&)> warning = [](const std::string&) {};
};

void trace_linework(FileLayer& layer, const LineworkSource& source, const LineworkSink& sink);
void trace_linework(const LineworkSource& source, const LineworkSink& sink);  // the host's files

// Everything at once.
struct Linework {
  std::vector<JobStation> stations;
  std::vector<NehPoint> points;
  std::vector<Polyline> lines;
};
Linework read_linework(FileLayer& layer, const LineworkSource& source);
Linework read_linework(const LineworkSource& source);  // the host's files

// The files this linework is read from: the NEH file, the job's FRD file
// and the code tables (those there are).
std::vector<std::filesystem::path> linework_inputs(FileSystem& files, const LineworkSource& source);

// A text without the blanks around it (the code tables and the CTL file
// pad their texts).
std::string trimmed(const std::string& text);

// What a point's label shows, in this order on one line.
struct LabelParts {
  bool number = true;
  bool height = false;
  bool description = false;
  bool any() const { return number || height || description; }
};
// The value of --labels: number, height and description, comma-separated
// (any of them), or none; anything else is a UsageError.
LabelParts labels_option(const std::string& list);
// A point's label: those of its number, its height to the millimetre and
// its code's text that `parts` asks for, a blank between them.
std::string label_text(long long number, double height, const std::string& description,
                       const LabelParts& parts);

// The FRD file of the job named by --job (see find_job).
std::filesystem::path job_file(FileSystem& files, const std::string& job);
std::filesystem::path job_file(const std::string& job);  // the host's files

}  // namespace survey::companion
