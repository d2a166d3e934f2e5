// A raw file read into a job a second time. A station as a raw file gives
// it to a job is its CTL record without the number of its first DAT record,
// and its observations' DAT records: its signature. A raw file read in again
// gives a run of stations whose signatures equal those of a run already in
// the job (the reading starts from fresh values each time, so the same raw
// records give the same records). The raw reader asks before it reads such a
// file in again; survey check reports a job that holds one twice. A run of
// stations without a single observation repeats nothing worth a word.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/job_files.h"
#include "common/random_file.h"
#include "common/text_file.h"

namespace survey {

// The CTL record of a station without the number of its first DAT record:
// what a raw file gives a station wherever in the job it is read in.
std::string station_fields(const ControlRecord& control);

// `dat_records`: the station's DAT records, one after the other.
std::string station_signature(const ControlRecord& control, std::string_view dat_records);
// A station of a job: its CTL record and its DAT records `first` to
// `first + count - 1`, those the DAT file holds.
std::string station_signature(const ControlRecord& control, RandomFile& dat, long long first,
                              long long count);

// The stations of a job one CTL record gives: its first DAT record and its
// number of DAT records (none for a count below 0).
struct StationDatRecords {
  long long first = 0;
  long long count = 0;
};
StationDatRecords station_records(const ControlRecord& control);

// The run of the job's stations that the raw file's first stations repeat.
struct RepeatedStations {
  long long first_station = 0;  // CTL record numbers
  long long last_station = 0;
  std::string first_name;  // blanks on the right removed
  std::string last_name;
  long long first_dat = 0;  // DAT record numbers
  long long last_dat = 0;
};

// Reads the raw file from its current position as the raw reader would,
// writing nothing: when its first station equals a station of the job, the
// longest run of its stations from there equal to the job's stations from
// that one (the earliest such station of the job), when that run holds an
// observation. Nothing for a job without stations.
std::optional<RepeatedStations> stations_repeated(TextFile& raw, RandomFile& ctl, RandomFile& dat);

}  // namespace survey
