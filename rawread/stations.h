// Stations of a job. A station is one set-up of the instrument, from one
// "2=" item of the raw file to the next.
//
// Recording the observations (while the raw file is read):
// ObservationRecorder keeps the station's
// bookkeeping in the run's one ControlRecord (name, instrument height,
// range of DAT records, names and observed directions of up to two
// reference objects), writes each observation as the next DAT record and
// each station, when the next one starts or the data ends, as the next CTL
// record, and lists what it meets. A field nothing sets for a station keeps
// the previous station's value; the record starts the run as blanks.
//
// Orienting the stations (orient_stations): every CTL record of the job, earlier runs
// included, is looked up in the STN file of known points; names it lacks (or
// holds with northing or easting 0) are asked for on the screen. The first
// RO orients the station: the bearing correction turns observed directions
// into grid bearings. The second RO checks it ("RO Diff", brought into
// (-180, +180] degrees). One report line per station, and FRD record k
// rebuilt from CTL record k. File and printer errors end the tool
// (ToolError).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/job_files.h"
#include "common/random_file.h"
#include "common/tool_frame.h"
#include "rawread/listing.h"
#include "rawread/raw_records.h"

namespace survey {

// The run-wide counters of the raw reader. Record numbers are whole doubles.
struct ReaderRun {
  bool printer_on = false;
  double next_dat_record = 1;       // where the next observation goes
  double run_first_record = 1;      // first DAT record of this run
  double next_ctl_record = 1;       // CTL record of the current station
  double station_first_record = 1;  // first DAT record of the current station
  double station_end_record = 1;    // DAT record after the station's last so far
  int stations_started = 0;         // "2=" items met in this run
  bool ro1_taken = false;           // the last RO sighting filled both RO slots
  int heading_counter = 1;          // table heading due when 1
};

// Where the recorder's records go: the job's DAT and CTL files, or
// whatever wants to know what a run would write to them.
class RecordWriter {
 public:
  virtual ~RecordWriter() = default;
  virtual void observation(double dat_record, const Observation& observation) = 0;
  virtual void station(double ctl_record, const ControlRecord& control) = 0;
};

// The job's DAT and CTL files.
class JobFileWriter final : public RecordWriter {
 public:
  JobFileWriter(RandomFile& dat, RandomFile& ctl) : dat_(dat), ctl_(ctl) {}
  [[gnu::always_inline]] void observation(double dat_record,
                                          const Observation& observation) override {
    write_record(dat_, dat_record, observation);
  }
  // The DAT record of the parser's observation. Its five numbers begin it
  // in the record's order, 8 bytes each with no gap between them, so on a
  // little-endian host its first bytes are the record's bytes: they are
  // written from where they lie. Copied into a record first, they would be
  // read back (16 bytes at a time) right after the parser stored them (8
  // at a time), and each such load waits until those stores are done.
  [[gnu::always_inline]] void observation(double dat_record, const CurrentObservation& current) {
    if (lies_as_dat_record(current)) {
      dat_.write(dat_record,
                 std::string_view(reinterpret_cast<const char*>(&current), kDatRecordLength));
    } else {
      write_record(dat_, dat_record, current.observation());
    }
  }
  void station(double ctl_record, const ControlRecord& control) override;

 private:
  // Whether the observation's first bytes are its DAT record's bytes (known
  // when the program is compiled).
  static bool lies_as_dat_record(const CurrentObservation& c) {
    const char* record = reinterpret_cast<const char*>(&c);
    const auto at = [record](const double& number, int offset) {
      return reinterpret_cast<const char*>(&number) == record + offset;
    };
    return std::endian::native == std::endian::little && sizeof(double) == kDoubleBytes &&
           sizeof(CurrentObservation) >= kDatRecordLength &&
           at(c.horizontal_angle, kDatFields[0].at.offset) &&
           at(c.zenith_angle, kDatFields[1].at.offset) &&
           at(c.slope_distance, kDatFields[2].at.offset) &&
           at(c.target_height, kDatFields[3].at.offset) &&
           at(c.point_code, kDatFields[4].at.offset) && kDatRecordLength == 5 * kDoubleBytes;
  }
  RandomFile& dat_;
  RandomFile& ctl_;
};

// The parser's events while the observations are recorded.
class ObservationRecorder final : public RawRecordEvents {
 public:
  // Into the job's files, listed.
  ObservationRecorder(ReaderRun& run, ControlRecord& control, RandomFile& dat, RandomFile& ctl,
                      ListingDevice& listing)
      : run_(run),
        control_(control),
        files_(JobFileWriter(dat, ctl)),
        writer_(*files_),
        listing_(&listing),
        table_line_room_(table_line_room()) {}
  // Into `writer`, listed only when a listing is given.
  ObservationRecorder(ReaderRun& run, ControlRecord& control, RecordWriter& writer,
                      ListingDevice* listing)
      : run_(run),
        control_(control),
        writer_(writer),
        listing_(listing),
        table_line_room_(table_line_room()) {}
  ObservationRecorder(const ObservationRecorder&) = delete;
  ObservationRecorder& operator=(const ObservationRecorder&) = delete;

  void station_started(const std::string& name) override;
  void instrument_height_read(double height) override;
  void ro_record(const CurrentObservation& current) override;
  void observation_record(const CurrentObservation& current) override;
  // Writes the last station's CTL record, whether or not a station started.
  void end_of_data() override;

 private:
  void close_station();

  ReaderRun& run_;
  ControlRecord& control_;
  std::optional<JobFileWriter> files_;
  RecordWriter& writer_;
  ListingDevice* listing_;
  std::string line_;  // the listing's line, its room kept from line to line
  std::size_t table_line_room_;
};

// Coordinates of a station and its two ROs; 0 where nothing was found.
struct StationPoints {
  double station_northing = 0;
  double station_easting = 0;
  double station_height = 0;
  double ro1_northing = 0;
  double ro1_easting = 0;
  double ro2_northing = 0;
  double ro2_easting = 0;
};

// The known points of an STN file, read once, for looking up every station
// of a run. The lookup gives what a look at every STN record in file order
// gives (a later match replacing an earlier one): an STN name is its 8
// characters and two blanks, compared with the 10-character CTL name without
// regard to case; a record naming the station gives only the station;
// otherwise it gives the first RO, the second RO, or both when both slots
// name it.
class StationIndex {
 public:
  explicit StationIndex(RandomFile& stn);
  StationPoints lookup(const ControlRecord& control) const;

 private:
  // The upper-cased 8-character name as one word: names are only sorted to
  // be found again, so any order of the words does, and one comparison
  // compares them.
  using Key = std::uint64_t;
  static_assert(sizeof(Key) == kStnNameWidth);
  struct Point {
    Key key;
    double northing = 0;
    double easting = 0;
    double height = 0;
  };
  static Key key_of(std::string_view name);
  // The point a CTL name gives, or null.
  const Point* find(std::string_view ctl_name) const;
  std::vector<Point> points_;  // by key, the last record of each name
};

// Bearing correction and RO check of one station (packed DMS).
struct Orientation {
  double bearing_correction = 0;
  double ro_difference = 0;  // in (-180, +180] degrees
  double ro2_distance = 0;   // from the station to the second RO, where the difference is seen
};
Orientation orient_on_ros(StationPoints points, const ControlRecord& control);

// "STN ###:   RO Diff = ###.# sec   BRG Correction = ###.#####"
std::string report_line(double station, const Orientation& orientation);

// Orients the stations of every CTL record: lookup, the not-found questions, the report
// line (screen, and printer when on) and the FRD record.
void orient_stations(Tool& tool, bool printer_on, RandomFile& ctl, RandomFile& stn,
                     RandomFile& frd);

}  // namespace survey
