// `survey import`: a field file of another instrument's format into the
// suite's raw file, through the one model every reader fills (model.h).
//
// The file's format is told from its content (the extension a hint only),
// unless the settings name it. Each set-up becomes a station record, its
// backsights or ROs (at most two, in the order observed) RO records, every
// other sighting an observation record; the two faces of a sighting are
// meaned into one (or kept both), codes become the suite's numbers
// (codes.h), and the coordinates the file holds can be written as an STN
// file. The raw file is written into a staging folder and takes the place
// of OUT only when the whole field file has been read without a fault.
//
// A field file that yields no set-up (so no observation) writes no raw
// file: when it holds coordinates and --stations is given, the STN file of
// them is written alone (raw_written false); else it is an ImportFault.
//
// Failure: ImportFault (exit 1) for a record that cannot be read, codes
// nothing maps, or a file of no observation, nothing written; FileError (exit 3) for a file that
// cannot be read or written, and for an output that is an input (the field file under whatever
// spelling); UsageError (exit 2) for --stations naming OUT.RAW.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "survey/import/model.h"
#include "survey/io/files.h"

namespace survey::companion {

struct ImportSettings {
  std::filesystem::path field;
  std::filesystem::path raw;
  std::optional<FieldFormat> format;
  std::optional<std::filesystem::path> known;
  std::optional<std::filesystem::path> codes;
  std::optional<long> unmapped;
  std::optional<std::filesystem::path> stations;
  bool keep_faces = false;
  double face_tolerance = 20;  // seconds
  bool to_metres = false;
  std::filesystem::path code_tables = ".";  // the folder of PCOD.TXT
};

struct ImportSummary {
  FieldFormat format = FieldFormat::gsi;
  long set_ups = 0;
  long ros = 0;
  bool same_ros_each = true;  // every set-up has `ros_each` ROs
  long ros_each = 0;
  long observations = 0;
  long face_pairs = 0;
  long angle_only = 0;
  long unknown_records = 0;
  long comments = 0;
  long blank_lines = 0;
  long known_points = 0;
  bool raw_written = true;  // false for a file of coordinates only
  // "4 set-ups, 2 ROs each, 312 observations, 17 face pairs, 3 records of
  // unknown types passed over"
  std::string line() const;
};

// What the import says besides its result: one line each.
using ImportNote = std::function<void(const std::string&)>;

// Runs the import; `listing` receives the face pairs' differences.
ImportSummary import_field_file(FileLayer& layer, const ImportSettings& settings,
                                std::ostream& listing, const ImportNote& note);
// The same on the host's file system.
ImportSummary import_field_file(const ImportSettings& settings, std::ostream& listing,
                                const ImportNote& note);

// The format of a field file from its first bytes and its name.
FieldFormat detect_format(const std::string& start, const std::filesystem::path& name);

// The readers, each walking its format's file once.
void read_gsi(class FieldText& text, FieldSink& sink);
void read_rw5(FieldText& text, FieldSink& sink);
void read_sdr33(FieldText& text, FieldSink& sink);
void read_nikon(FieldText& text, FieldSink& sink);
void read_landxml(FieldText& text, FieldSink& sink);

}  // namespace survey::companion
