// The converters' promise to the raw reader: whatever they write, the raw
// reader reads to its end without an error stop.
#pragma once

#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "rawread/raw_records.h"

namespace survey::fuzzing {

class IgnoreRawEvents final : public RawRecordEvents {
 public:
  void station_started(const std::string&) override {}
  void instrument_height_read(double) override {}
  void ro_record(const CurrentObservation&) override {}
  void observation_record(const CurrentObservation&) override {}
  void end_of_data() override {}
};

inline void require_readable_raw_file(const std::filesystem::path& path) {
  run_allowing(
      [&] {
        TextFile raw = TextFile::open_path(path, TextFile::Mode::input);
        CurrentObservation current;
        IgnoreRawEvents events;
        read_raw_records(raw, current, events);
      },
      {});
}

}  // namespace survey::fuzzing
