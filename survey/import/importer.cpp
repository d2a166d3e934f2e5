#include "survey/import/importer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "common/job_files.h"
#include "survey/import/codes.h"
#include "survey/import/faces.h"
#include "survey/import/field_text.h"
#include "survey/import/raw_writer.h"
#include "survey/io/errors.h"
#include "survey/io/files.h"

namespace survey::companion {

namespace {

constexpr std::size_t kStnNameLength = 8;
constexpr std::size_t kLongestName = 150;
constexpr const char* kImplicitSetUp = "SETUP1";

std::string plural(long count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// One sighting of a set-up, as it will be written.
struct Sighting {
  FieldObservation observation;
  bool is_ro_candidate = false;
  bool used_as_ro = false;
  bool paired = false;       // with a face-two reading
  bool second_face = false;  // a face-two reading, turned
};

// A backsight record of a set-up, before the sighting that follows it.
struct NamedBacksight {
  FieldBacksight backsight;
  std::size_t position = 0;  // the number of sightings before it
};

class Assembler final : public FieldSink {
 public:
  Assembler(const ImportSettings& settings, const std::string& field_name, RawWriter& writer,
            CodeMap& codes, std::ostream& listing, const ImportNote& note, ImportSummary& summary)
      : settings_(settings),
        field_name_(field_name),
        writer_(writer),
        codes_(codes),
        listing_(listing),
        note_(note),
        summary_(summary) {}

  void add_known(const FieldPoint& point, bool from_field) {
    const auto [at, added] = known_index_.try_emplace(point.name, known_.size());
    if (added) {
      known_.push_back({point, from_field});
    } else if (from_field && known_[at->second].second) {
      known_[at->second].first = point;
    }
  }
  const std::vector<std::pair<FieldPoint, bool>>& known() const { return known_; }

  void length_unit(LengthUnit unit) override {
    scale_ = 1;
    if (!settings_.to_metres || unit == LengthUnit::metre) return;
    scale_ = unit == LengthUnit::us_survey_foot ? kUsSurveyFoot : kInternationalFoot;
    if (!said_feet_) {
      note_(std::string("lengths in ") +
            (unit == LengthUnit::us_survey_foot ? "US survey feet" : "international feet") +
            " converted to metres");
      said_feet_ = true;
    }
  }

  void set_up(const FieldSetUp& set_up) override {
    finish_set_up();
    open_ = true;
    set_up_ = set_up;
    if (set_up_.instrument_height) {
      set_up_.instrument_height = *set_up_.instrument_height * scale_;
      within_reach(*set_up_.instrument_height, "instrument height", set_up_.line);
    }
    ++summary_.set_ups;
  }

  void instrument_height(double height) override {
    ensure_set_up(0);
    if (!sightings_.empty()) return;
    set_up_.instrument_height = height * scale_;
    within_reach(*set_up_.instrument_height, "instrument height", set_up_.line);
  }

  void backsight(const FieldBacksight& backsight) override {
    ensure_set_up(backsight.line);
    if (backsight.direction) within_reach(*backsight.direction, "circle reading", backsight.line);
    backsights_.push_back({backsight, sightings_.size()});
  }

  void observation(const FieldObservation& field) override {
    ensure_set_up(field.line);
    FieldObservation observation = field;
    if (observation.slope) observation.slope = *observation.slope * scale_;
    if (observation.target_height) observation.target_height = *observation.target_height * scale_;
    within_reach(observation.horizontal, "horizontal angle", observation.line);
    if (observation.zenith) within_reach(*observation.zenith, "zenith angle", observation.line);
    if (observation.slope) within_reach(*observation.slope, "slope distance", observation.line);
    if (observation.target_height)
      within_reach(*observation.target_height, "target height", observation.line);
    const int face = face_of(observation);
    observation.face = face;
    // An RO is one direction: its faces are meaned even when the others
    // are kept.
    const bool keep = settings_.keep_faces && !observation.backsight;
    if (face == 2) {
      const std::optional<std::size_t> partner = take_face_one_of(observation);
      if (partner && !keep) {
        pair_faces(sightings_[*partner], observation);
        return;
      }
      if (partner) {
        FieldObservation one = sightings_[*partner].observation;
        list_pair(one, mean_faces(one, observation));
      }
      // Unpaired or kept, the second face is written as its face-one
      // reading, which the reduction takes as any other.
      turn_to_face_one(observation);
    }
    Sighting sighting;
    sighting.is_ro_candidate = observation.backsight;
    sighting.second_face = face == 2;
    if (face == 1 && face_index_built_)
      unpaired_face_one_[observation.point].push_back(sightings_.size());
    sighting.observation = std::move(observation);
    sightings_.push_back(std::move(sighting));
  }

  void known_point(const FieldPoint& point) override {
    FieldPoint scaled = point;
    scaled.northing *= scale_;
    scaled.easting *= scale_;
    scaled.height *= scale_;
    for (const double value : {scaled.northing, scaled.easting, scaled.height})
      if (!std::isfinite(value))
        throw ImportFault(field_name_ + " line " + std::to_string(point.line) +
                          ": a coordinate of " + point.name + " is no number");
    add_known(scaled, true);
  }

  void passed_over(PassedOver what) override {
    switch (what) {
      case PassedOver::blank_line:
        ++summary_.blank_lines;
        break;
      case PassedOver::comment:
        ++summary_.comments;
        break;
      case PassedOver::unknown_record:
        ++summary_.unknown_records;
        break;
    }
  }

  bool is_known(const std::string& name) const override { return known_index_.contains(name); }

  void finish() {
    finish_set_up();
    if (summary_.set_ups == 0) summary_.same_ros_each = true;
  }

 private:
  // A value a raw record can carry: a number, and below a thousand million
  // (no field file measures more; an angle or length beyond it is damage).
  void within_reach(double value, const char* what, long line) const {
    if (std::isfinite(value) && std::fabs(value) < 1e9) return;
    throw ImportFault(field_name_ + " line " + std::to_string(line) + ": " + what + " " +
                      (std::isfinite(value) ? std::to_string(value) : std::string("undefined")) +
                      " is beyond what a raw record carries");
  }

  void ensure_set_up(long line) {
    if (open_) return;
    note_(std::string("sightings before the file's first set-up are written under set-up ") +
          kImplicitSetUp + ", which the file does not name");
    set_up({kImplicitSetUp, std::nullopt, line});
  }

  // The face-one reading at the set-up that a face-two reading is the
  // other face of: the last unpaired one of the same name, taken.
  std::optional<std::size_t> take_face_one_of(const FieldObservation& two) {
    // Most set-ups have no second face: their sightings are indexed by name
    // only once one comes.
    if (!face_index_built_) {
      for (std::size_t i = 0; i < sightings_.size(); ++i)
        if (!sightings_[i].second_face && !sightings_[i].paired)
          unpaired_face_one_[sightings_[i].observation.point].push_back(i);
      face_index_built_ = true;
    }
    const auto partner = unpaired_face_one_.find(two.point);
    if (partner == unpaired_face_one_.end() || partner->second.empty() ||
        !are_faces_of_one_sighting(sightings_[partner->second.back()].observation, two))
      return std::nullopt;
    const std::size_t one = partner->second.back();
    partner->second.pop_back();
    sightings_[one].paired = true;
    return one;
  }

  void pair_faces(Sighting& one, const FieldObservation& two) {
    const FaceDifferences differences = mean_faces(one.observation, two);
    one.is_ro_candidate = one.is_ro_candidate || two.backsight;
    list_pair(one.observation, differences);
  }

  void list_pair(const FieldObservation& one, const FaceDifferences& differences) {
    ++summary_.face_pairs;
    if (!listed_heading_) {
      listing_ << "Face pairs: face one less face two, in seconds\n"
               << "Set-up     Point        Collimation     Index\n";
      listed_heading_ = true;
    }
    char line[120];
    // Rounded to the tenth shown, so that no "-0.0" appears.
    auto tenths = [](double seconds) { return std::round(seconds * 10) / 10 + 0.0; };
    std::snprintf(line, sizeof line, "%-10s %-12s %11.1f %9.1f\n", set_up_.station.c_str(),
                  one.point.c_str(), tenths(differences.collimation), tenths(differences.index));
    listing_ << line;
    const double tolerance = settings_.face_tolerance;
    if (std::abs(differences.collimation) > tolerance || std::abs(differences.index) > tolerance)
      note_("face pair of " + one.point + " at set-up " + set_up_.station + " beyond the " +
            seconds_text(tolerance) + " s tolerance: collimation " +
            seconds_text(differences.collimation) + " s, index " + seconds_text(differences.index) +
            " s");
  }

  // A name as a raw record can hold it: no blank (a value ends at the first
  // one), no control character (a line end, or the Ctrl-Z that ends a
  // file's data), no "=" (the raw reader finds items by it) and no "!" ("! "
  // ends the raw file's data).
  const std::string& raw_name(const std::string& name, long line) const {
    if (name.empty())
      throw ImportFault(field_name_ + " line " + std::to_string(line) + ": a point without a name");
    const bool unfit = std::any_of(name.begin(), name.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte <= ' ' || byte == 0x7F || c == '=' || c == '!';
    });
    // The raw reader reads 255 characters of a line; a record's other
    // items take less than 100.
    if (name.size() > kLongestName)
      throw ImportFault(field_name_ + " line " + std::to_string(line) + ": a point name of " +
                        std::to_string(name.size()) + " characters, more than a raw record holds");
    if (unfit)
      throw ImportFault(field_name_ + " line " + std::to_string(line) + ": point name \"" + name +
                        "\" holds a blank, a control character, \"=\" or \"!\", which a raw record "
                        "cannot carry");
    return name;
  }

  struct Ro {
    std::string name;
    double direction = 0;
    std::optional<double> slope;
    long line = 0;
    Sighting* sighting = nullptr;  // the measurement it is, if any
  };

  std::vector<Ro> ro_candidates() {
    std::vector<Ro> candidates;
    std::size_t next_backsight = 0;
    auto add_backsights_before = [&](std::size_t position) {
      for (;
           next_backsight < backsights_.size() && backsights_[next_backsight].position <= position;
           ++next_backsight) {
        const NamedBacksight& named = backsights_[next_backsight];
        Ro ro{named.backsight.point, named.backsight.direction.value_or(0), std::nullopt,
              named.backsight.line, nullptr};
        // The measurement of the same point that follows the backsight
        // record is the same RO.
        for (std::size_t i = named.position; i < sightings_.size(); ++i) {
          Sighting& s = sightings_[i];
          if (s.observation.point == ro.name && !s.used_as_ro) {
            s.used_as_ro = true;
            ro.sighting = &s;
            break;
          }
        }
        if (!ro.sighting && !named.backsight.direction) {
          note_("set-up " + set_up_.station + ": backsight " + ro.name +
                " has neither a circle reading nor a measurement, passed over");
          continue;
        }
        candidates.push_back(ro);
      }
    };
    for (std::size_t i = 0; i < sightings_.size(); ++i) {
      add_backsights_before(i);
      Sighting& s = sightings_[i];
      if (s.used_as_ro || !s.is_ro_candidate) continue;
      s.used_as_ro = true;
      candidates.push_back({s.observation.point, 0, std::nullopt, s.observation.line, &s});
    }
    add_backsights_before(sightings_.size());
    for (Ro& ro : candidates) {
      if (!ro.sighting) continue;
      ro.direction = ro.sighting->observation.horizontal;
      ro.slope = ro.sighting->observation.slope;
      ro.line = ro.sighting->observation.line;
    }
    return candidates;
  }

  void finish_set_up() {
    if (!open_) return;
    open_ = false;
    std::vector<Ro> ros = ro_candidates();
    const std::string& station = raw_name(set_up_.station, set_up_.line);
    if (!set_up_.instrument_height)
      note_("set-up " + station + " has no instrument height: 0 written");
    if (station.size() > kStnNameLength)
      note_("set-up " + station + ": a name of more than 8 characters, which no STN file can hold");
    writer_.station(station, set_up_.instrument_height.value_or(0));
    long written_ros = 0;
    for (Ro& ro : ros) {
      if (written_ros == 2) {
        const bool measured =
            ro.sighting && ro.sighting->observation.slope && *ro.sighting->observation.slope != 0;
        if (ro.sighting) ro.sighting->used_as_ro = false;
        note_("set-up " + station + ": backsight " + ro.name + " beyond the first two " +
              (measured ? "written as an observation" : "without a distance, passed over"));
        continue;
      }
      writer_.ro(raw_name(ro.name, ro.line), ro.direction, ro.slope);
      ++written_ros;
    }
    if (summary_.set_ups == 1) summary_.ros_each = written_ros;
    if (written_ros != summary_.ros_each) summary_.same_ros_each = false;
    summary_.ros += written_ros;
    for (Sighting& s : sightings_) {
      if (s.used_as_ro) continue;
      const FieldObservation& o = s.observation;
      if (!o.slope || *o.slope == 0) {
        ++summary_.angle_only;
        continue;
      }
      const std::optional<long> code = codes_.suite_code(o.code);
      ++summary_.observations;
      if (!code) continue;
      writer_.observation(raw_name(o.point, o.line), *code, o.target_height.value_or(0),
                          o.horizontal, o.zenith.value_or(90), *o.slope);
    }
    sightings_.clear();
    backsights_.clear();
    unpaired_face_one_.clear();
    face_index_built_ = false;
  }

 private:
  const ImportSettings& settings_;
  const std::string& field_name_;
  RawWriter& writer_;
  CodeMap& codes_;
  std::ostream& listing_;
  const ImportNote& note_;
  ImportSummary& summary_;
  double scale_ = 1;
  bool said_feet_ = false;
  bool listed_heading_ = false;

  bool open_ = false;
  FieldSetUp set_up_;
  std::vector<Sighting> sightings_;
  std::vector<NamedBacksight> backsights_;
  std::unordered_map<std::string, std::vector<std::size_t>> unpaired_face_one_;
  bool face_index_built_ = false;

  std::vector<std::pair<FieldPoint, bool>> known_;  // the point, from the field file
  std::unordered_map<std::string, std::size_t> known_index_;
};

void refuse_field_as_output(FileLayer& layer, const ImportSettings& settings) {
  std::error_code ec;
  if (settings.stations) {
    refuse_same_file(layer, *settings.stations, settings.field);
    if (std::filesystem::equivalent(*settings.stations, settings.raw, ec))
      throw UsageError("--stations " + settings.stations->string() + " is OUT.RAW");
    if (settings.codes) refuse_same_file(layer, *settings.stations, *settings.codes);
  }
}

// The files an import reads, which no output of it may be.
std::vector<std::filesystem::path> import_inputs(const ImportSettings& settings) {
  std::vector<std::filesystem::path> inputs = {settings.field};
  for (const auto& other : {settings.known, settings.codes})
    if (other) inputs.push_back(*other);
  return inputs;
}

std::string unmapped_message(const std::string& field, const std::map<std::string, long>& codes) {
  std::string message = field + ": " +
                        plural(static_cast<long>(codes.size()), "field code", "field codes") +
                        " that neither --codes nor PCOD.TXT maps (give them a suite code with "
                        "--codes MAP.csv or --unmapped CODE):";
  for (const auto& [code, count] : codes)
    message += "\n  " + code + "  " + plural(count, "time", "times");
  return message;
}

void read_field_file(FieldFormat format, FieldText& text, FieldSink& sink) {
  switch (format) {
    case FieldFormat::gsi:
      read_gsi(text, sink);
      break;
    case FieldFormat::rw5:
      read_rw5(text, sink);
      break;
    case FieldFormat::sdr33:
      read_sdr33(text, sink);
      break;
    case FieldFormat::nikon:
      read_nikon(text, sink);
      break;
    case FieldFormat::landxml:
      read_landxml(text, sink);
      break;
  }
}

// When -f named the format: the format the content looks like, where it
// is another (else nothing).
std::string other_format_hint(FileLayer& layer, const ImportSettings& settings,
                              FieldFormat format) {
  if (!settings.format) return {};
  try {
    const FieldFormat looks =
        detect_format(file_start(layer, settings.field, 4096), settings.field);
    if (looks != format)
      return "; its content looks like " + std::string(format_name(looks)) + " (-f " +
             std::string(format_name(looks)) + ")";
  } catch (const ImportFault&) {
    // Content of no known format: nothing more to say.
  }
  return {};
}

// Why a field file that gave no set-up is refused: read in the wrong
// format (the one its content looks like is said), or coordinates only
// with nowhere to write them.
std::string no_observation_message(FileLayer& layer, const ImportSettings& settings,
                                   FieldFormat format, long field_points) {
  std::string message = settings.field.string() + " holds no observation in the " +
                        std::string(format_name(format)) + " format" +
                        other_format_hint(layer, settings, format);
  if (field_points != 0)
    message += ", only " + plural(field_points, "known point", "known points") +
               " (--stations OUT.STN writes them as an STN file)";
  return message;
}

}  // namespace

std::string ImportSummary::line() const {
  std::string text = plural(set_ups, "set-up", "set-ups") + ", ";
  if (same_ros_each && set_ups > 1)
    text += plural(ros_each, "RO", "ROs") + " each";
  else
    text += plural(ros, "RO", "ROs");
  text += ", " + plural(observations, "observation", "observations") + ", " +
          plural(face_pairs, "face pair", "face pairs");
  if (angle_only != 0)
    text += ", " + plural(angle_only, "sighting", "sightings") + " without a distance passed over";
  if (unknown_records != 0)
    text += ", " + plural(unknown_records, "record", "records") + " of unknown types passed over";
  if (comments != 0) text += ", " + plural(comments, "comment", "comments") + " passed over";
  if (blank_lines != 0)
    text += ", " + plural(blank_lines, "blank line", "blank lines") + " passed over";
  return text;
}

ImportSummary import_field_file(const ImportSettings& settings, std::ostream& listing,
                                const ImportNote& note) {
  FileLayer layer;
  return import_field_file(layer, settings, listing, note);
}

ImportSummary import_field_file(FileLayer& layer, const ImportSettings& settings,
                                std::ostream& listing, const ImportNote& note) {
  refuse_field_as_output(layer, settings);
  const std::vector<std::filesystem::path> inputs = import_inputs(settings);
  const std::string field_name = settings.field.string();
  const FieldFormat format =
      settings.format ? *settings.format
                      : detect_format(file_start(layer, settings.field, 4096), settings.field);
  ImportSummary summary;
  summary.format = format;
  CodeMap codes(layer, settings.codes, settings.code_tables, settings.unmapped);

  StagedOutput staging(layer, settings.raw, {}, inputs);
  OutputFile out(layer, staging.staged_destination());
  RawWriter writer(out);
  Assembler assembler(settings, field_name, writer, codes, listing, note, summary);
  if (settings.known) {
    for (const StationCoordinates& s : stn_records(read_file(layer, *settings.known))) {
      std::string name = s.name;
      name.erase(name.find_last_not_of(' ') + 1);
      assembler.add_known({name, s.northing, s.easting, s.height, 0}, false);
    }
  }
  FieldText text(layer, settings.field);
  try {
    read_field_file(format, text, assembler);
  } catch (const ImportFault& fault) {
    // A record of another format, read as the one -f named.
    const std::string hint = other_format_hint(layer, settings, format);
    if (hint.empty()) throw;
    throw ImportFault(fault.what() + hint);
  }
  assembler.finish();
  if (!codes.unmapped().empty() && !settings.unmapped)
    throw ImportFault(unmapped_message(field_name, codes.unmapped()));
  out.close();

  long field_points = 0;
  for (const auto& known : assembler.known()) field_points += known.second;
  // No set-up: the raw file would hold no record. Coordinates alone go to
  // the STN file when one is asked for, and no raw file is written.
  if (summary.set_ups == 0) {
    if (!settings.stations || field_points == 0)
      throw ImportFault(no_observation_message(layer, settings, format, field_points));
    summary.raw_written = false;
  }

  std::vector<StationCoordinates> stations;
  for (const auto& [point, from_field] : assembler.known()) {
    if (from_field) ++summary.known_points;
    if (point.name.size() > kStnNameLength) {
      note("point " + point.name + ": a name of more than 8 characters, left out of the STN file");
      continue;
    }
    StationCoordinates s;
    s.name = point.name;
    s.northing = point.northing;
    s.easting = point.easting;
    s.height = point.height;
    stations.push_back(s);
  }
  if (settings.stations) {
    StagedOutput stn_staging(layer, *settings.stations, {}, inputs);
    OutputFile stn(layer, stn_staging.staged_destination());
    for (const StationCoordinates& s : stations) stn.write(stn_record_bytes(s));
    stn.close();
    if (summary.raw_written) staging.commit();
    stn_staging.commit();
  } else {
    staging.commit();
  }
  return summary;
}

}  // namespace survey::companion
