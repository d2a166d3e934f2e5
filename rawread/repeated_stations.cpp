#include "rawread/repeated_stations.h"

#include <algorithm>

#include "common/number_text.h"
#include "common/text.h"
#include "rawread/raw_records.h"
#include "rawread/stations.h"

namespace survey {

namespace {

using Field = ControlRecord::Field;

std::string name_text(const std::string& field) {
  return field.substr(0, field.find_last_not_of(' ') + 1);
}

// The records a run would write, each station's signature handed on as it
// closes; nothing is written.
class SignatureWriter final : public RecordWriter {
 public:
  // Takes a station's signature and its number of DAT records; returns
  // false when no further station is wanted.
  using Handler = bool (*)(void* context, const std::string& signature, long long count);
  SignatureWriter(Handler handler, void* context) : handler_(handler), context_(context) {}

  void observation(double, const Observation& observation) override {
    records_ += encode(observation);
    ++count_;
  }
  void station(double, const ControlRecord& control) override {
    if (wanted_) wanted_ = handler_(context_, station_signature(control, records_), count_);
    records_.clear();
    count_ = 0;
  }
  bool wanted() const { return wanted_; }

 private:
  Handler handler_;
  void* context_;
  std::string records_;
  long long count_ = 0;
  bool wanted_ = true;
};

// Follows the raw file's stations along the job's.
struct RunSearch {
  RandomFile& ctl;
  RandomFile& dat;
  long long job_stations = 0;
  long long raw_station = 0;  // stations of the raw file seen
  long long start = 0;        // the job's station the run starts at, 0 for none yet
  long long length = 0;
  bool observed = false;

  // The job's station has this signature. Its CTL record is compared
  // first: its DAT records are read only for a station that may be equal.
  bool job_station_is(long long station, const std::string& signature) {
    const ControlRecord c = read_record<ControlRecord>(ctl, static_cast<double>(station));
    if (!signature.starts_with(station_fields(c))) return false;
    const StationDatRecords r = station_records(c);
    return station_signature(c, dat, r.first, r.count) == signature;
  }

  bool next(const std::string& signature, long long count) {
    ++raw_station;
    if (raw_station == 1) {
      for (long long k = 1; k <= job_stations && start == 0; ++k)
        if (job_station_is(k, signature)) start = k;
      if (start == 0) return false;
    } else if (start + length > job_stations || !job_station_is(start + length, signature)) {
      return false;
    }
    ++length;
    observed = observed || count > 0;
    return true;
  }
};

}  // namespace

std::string station_fields(const ControlRecord& control) {
  std::string fields;
  for (int f = 0; f < ControlRecord::kFieldCount; ++f)
    if (f != Field::first_dat_record) fields += control.fields[f];
  return fields;
}

std::string station_signature(const ControlRecord& control, std::string_view dat_records) {
  return station_fields(control) + std::string(dat_records);
}

std::string station_signature(const ControlRecord& control, RandomFile& dat, long long first,
                              long long count) {
  std::string records;
  const auto dat_records = static_cast<long long>(dat.record_count());
  for (long long r = std::max(1LL, first); r < first + count && r <= dat_records; ++r)
    records += encode(read_record<Observation>(dat, static_cast<double>(r)));
  return station_signature(control, records);
}

StationDatRecords station_records(const ControlRecord& control) {
  return {whole_number(number_value(control[Field::first_dat_record])),
          std::max(0LL, whole_number(number_value(control[Field::point_count])))};
}

std::optional<RepeatedStations> stations_repeated(TextFile& raw, RandomFile& ctl, RandomFile& dat) {
  RunSearch search{ctl, dat, static_cast<long long>(ctl.record_count())};
  if (search.job_stations == 0) return std::nullopt;
  SignatureWriter writer(
      [](void* context, const std::string& signature, long long count) {
        return static_cast<RunSearch*>(context)->next(signature, count);
      },
      &search);
  ReaderRun run;
  ControlRecord control;
  CurrentObservation current;
  ObservationRecorder recorder(run, control, writer, nullptr);
  // As read_raw_records reads, but only as far as the run goes.
  bool ended = false;
  while (writer.wanted() && !raw.at_end()) {
    if (!parse_raw_record(raw.read_line_view(), current, recorder)) {
      ended = true;
      break;
    }
  }
  if (!ended && writer.wanted()) recorder.end_of_data();
  if (search.length == 0 || !search.observed) return std::nullopt;

  RepeatedStations repeated;
  repeated.first_station = search.start;
  repeated.last_station = search.start + search.length - 1;
  const ControlRecord first = read_record<ControlRecord>(ctl, static_cast<double>(search.start));
  const ControlRecord last =
      read_record<ControlRecord>(ctl, static_cast<double>(repeated.last_station));
  repeated.first_name = name_text(first[Field::station_name]);
  repeated.last_name = name_text(last[Field::station_name]);
  repeated.first_dat = station_records(first).first;
  const StationDatRecords last_records = station_records(last);
  repeated.last_dat = last_records.first + last_records.count - 1;
  return repeated;
}

}  // namespace survey
