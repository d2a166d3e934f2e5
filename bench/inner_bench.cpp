// The inner pieces the tools spend their time in, one benchmark each: the
// STN lookup of a station (index built once, then a lookup per station),
// a raw record parsed, a listing line formatted with a using template, a
// number's text and one point's reduction. scripts/bench measures the
// whole programs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "common/job_files.h"
#include "common/number_text.h"
#include "common/random_file.h"
#include "rawread/raw_records.h"
#include "rawread/stations.h"
#include "reduce/reduction.h"

namespace survey {
namespace {

namespace fs = std::filesystem;

// An STN file of `stations` stations and their two ROs, S<k>, A<k>, B<k>,
// in a fresh scratch folder removed afterwards.
class StnFile {
 public:
  explicit StnFile(int stations)
      : path_(fs::temp_directory_path() / ("inner_bench_" + std::to_string(::getpid()) + ".STN")) {
    RandomFile stn = RandomFile::open_path(path_, kStnRecordLength);
    double record = 1;
    for (int k = 1; k <= stations; ++k) {
      for (const char* prefix : {"S", "A", "B"}) {
        write_record(stn, record++, StationCoordinates{prefix + std::to_string(k), 1000.0 + k,
                                                       2000.0 + k, 50});
      }
    }
  }
  ~StnFile() { fs::remove(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

ControlRecord control_of(int k) {
  ControlRecord c;
  c.set(ControlRecord::station_name, "S" + std::to_string(k));
  c.set(ControlRecord::ro1_name, "A" + std::to_string(k));
  c.set(ControlRecord::ro2_name, "B" + std::to_string(k));
  return c;
}

// Building the index of an STN file of range(0) stations, then one lookup
// for each station: what the raw reader's orientation does per run.
void BM_StationLookup(benchmark::State& state) {
  const int stations = static_cast<int>(state.range(0));
  const StnFile file(stations);
  for (auto _ : state) {
    RandomFile stn = RandomFile::open_path(file.path(), kStnRecordLength);
    const StationIndex index(stn);
    double sum = 0;
    for (int k = 1; k <= stations; ++k) sum += index.lookup(control_of(k)).ro2_easting;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * stations);
}
BENCHMARK(BM_StationLookup)->Arg(100)->Arg(10000);

class NoEvents final : public RawRecordEvents {
 public:
  void station_started(const std::string&) override {}
  void instrument_height_read(double) override {}
  void ro_record(const CurrentObservation&) override {}
  void observation_record(const CurrentObservation& c) override { sum += c.slope_distance; }
  void end_of_data() override {}
  double sum = 0;
};

void BM_ParseRawRecord(benchmark::State& state) {
  const std::string record = "5=123456 4=151 6=1.300 7=232.07071 8=88.31052 9=39.883 ";
  CurrentObservation current;
  NoEvents events;
  for (auto _ : state) {
    parse_raw_record(record, current, events);
    benchmark::DoNotOptimize(events.sum);
  }
}
BENCHMARK(BM_ParseRawRecord);

void BM_FormatUsing(benchmark::State& state) {
  // The reduction's point line.
  constexpr std::string_view kTemplate =
      "####   #######.###   #######.###   #####.###      \\            \\";
  double point = 1;
  for (auto _ : state) {
    std::string line =
        format_using(kTemplate, {point, 5012.3456, 2087.6543, 50.123, std::string("KERB ")});
    benchmark::DoNotOptimize(line);
    point += 1;
  }
}
BENCHMARK(BM_FormatUsing);

void BM_NumberText(benchmark::State& state) {
  double x = 1234.5678;
  for (auto _ : state) {
    std::string text = number_text(x);
    benchmark::DoNotOptimize(text);
    x += 0.001;
  }
}
BENCHMARK(BM_NumberText);

void BM_ReducePoint(benchmark::State& state) {
  Station station;
  station.station_northing = 5000;
  station.station_easting = 2000;
  station.pd = 51.545;
  station.bearing_correction = 37.2519;
  for (auto _ : state) {
    Observation o{232.07071, 88.31052, 39.883, 1.3, 21};
    ReducedPoint point;
    reduce_observation(station, o, point);
    benchmark::DoNotOptimize(point.northing);
  }
}
BENCHMARK(BM_ReducePoint);

}  // namespace
}  // namespace survey
