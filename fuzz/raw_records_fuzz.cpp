// Fuzz target: the raw record parser over a raw file of any bytes.
// The raw reader never stops on a raw file's content: read_raw_records
// ends with exactly one end_of_data, signalled last; no observation it
// passes on has the RO code 10 or a slope distance of 0 (such records never
// reach the DAT file); and there are no more events than lines. The look
// before the reading says, when it finds no damaged number, whether the
// data ends inside a line just as the text file does; and a value checked
// where it lies is a number exactly when the text up to its blank is one.
// A record as the converters write it, read key by key, reads as the full
// search for its item texts reads it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/typed_number.h"
#include "fuzz/fuzz_support.h"
#include "rawread/raw_records.h"
#include "tests/support/test_tool.h"

namespace {

using survey::fuzzing::require;

class Recorder final : public survey::RawRecordEvents {
 public:
  void station_started(const std::string&) override { event(); }
  void instrument_height_read(double) override { event(); }
  void ro_record(const survey::CurrentObservation& current) override {
    event();
    require(current.point_code == survey::kRoPointCode, "an RO record without code 10");
  }
  void observation_record(const survey::CurrentObservation& current) override {
    event();
    ++observations;
    require(current.point_code != survey::kRoPointCode, "an observation with the RO code");
    require(current.slope_distance != 0, "an observation with slope distance 0");
  }
  void end_of_data() override {
    require(ends == 0, "end_of_data signalled twice");
    ++ends;
  }
  int ends = 0;
  std::size_t observations = 0;

 private:
  void event() const { require(ends == 0, "an event after end_of_data"); }
};

// Every event with its values, bit for bit.
class EventLog final : public survey::RawRecordEvents {
 public:
  void station_started(const std::string& name) override { log += "s" + name + "|"; }
  void instrument_height_read(double height) override { add('h', height); }
  void ro_record(const survey::CurrentObservation& current) override { add_all('r', current); }
  void observation_record(const survey::CurrentObservation& current) override {
    add_all('o', current);
  }
  void end_of_data() override { log += 'e'; }
  std::string log;

 private:
  void add(char kind, double value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    log += kind;
    log.append(bytes, sizeof bytes);
  }
  void add_all(char kind, const survey::CurrentObservation& c) {
    log += kind + c.target_name + "|";
    for (const double value :
         {c.horizontal_angle, c.zenith_angle, c.slope_distance, c.target_height, c.point_code})
      add(kind, value);
  }
};

// The events of one record, and its damaged item as the look before the
// reading finds it in a raw file of that one line.
std::string record_events(std::string_view record, const std::filesystem::path& path) {
  EventLog log;
  survey::CurrentObservation current;
  survey::parse_raw_record(record, current, log);
  survey::testing::write_bytes(path, std::string(record) + "\r\n");
  survey::TextFile raw = survey::TextFile::open_path(path, survey::TextFile::Mode::input);
  const survey::RawFileCheck check = survey::check_raw_file(raw);
  return log.log + (check.damaged ? "|damaged " + check.damaged->item : std::string("|none"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const survey::testing::TempDir dir;
  const std::filesystem::path raw_path = dir.path() / "RAW";
  survey::testing::write_bytes(raw_path,
                               std::string_view(reinterpret_cast<const char*>(data), size));

  survey::TextFile raw = survey::TextFile::open_path(raw_path, survey::TextFile::Mode::input);
  survey::CurrentObservation current;
  Recorder recorder;
  survey::fuzzing::run_allowing([&] { survey::read_raw_records(raw, current, recorder); }, {});
  require(recorder.ends == 1, "the raw file ended without end_of_data");
  require(recorder.observations <= size, "more observations than bytes");

  survey::TextFile checked = survey::TextFile::open_path(raw_path, survey::TextFile::Mode::input);
  const survey::RawFileCheck check = survey::check_raw_file(checked);
  if (!check.damaged) {
    survey::TextFile scanned = survey::TextFile::open_path(raw_path, survey::TextFile::Mode::input);
    require(check.ends_inside_a_line == scanned.data_ends_inside_a_line(),
            "the raw file's check disagrees with data_ends_inside_a_line");
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool up_to_blank = survey::is_number_up_to_blank(text);
  require(up_to_blank ==
              (!text.starts_with(' ') && survey::is_number_text(text.substr(0, text.find(' ')))),
          "is_number_up_to_blank disagrees with is_number_text of the text up to its blank");

  // The input's first line as a record that ends in a blank, and the same
  // with "x" after it up to 64 characters: no item text, but no key either,
  // and too long to be looked at all at once, which leaves the record to
  // the full search.
  const std::string_view record =
      text.substr(0, std::min<std::size_t>(text.find_first_of("\r\n\x1a"), 250));
  if (record.ends_with(' ')) {
    const std::filesystem::path record_path = dir.path() / "RECORD";
    require(record_events(record, record_path) ==
                record_events(std::string(record) +
                                  std::string(record.size() < 63 ? 64 - record.size() : 1, 'x'),
                              record_path),
            "a record read key by key reads otherwise than the full search reads it");
  }
  return 0;
}
