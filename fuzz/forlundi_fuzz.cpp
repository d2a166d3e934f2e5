// Fuzz target: the raw reader FORLUNDI over a raw file, a job's DAT and CTL
// files from earlier runs and an STN file, all of any bytes (four sections
// of the input): part-records, names and numbers of any text, NaN and
// infinite coordinates. Every question is answered 1 (a coordinate of a
// station or RO not found; "not Y" where the reader asks whether to go on).
// - The run ends without an error stop, or with 62 when the answers run out
//   (a CTL file of many stations), or with 13 when a value of the raw file
//   is not wholly a number: then before anything is written, the raw file
//   too left as it was;
// - the DAT and CTL files keep every whole record they held and grow by
//   whole records after them; every observation added has a slope distance
//   and a code other than the RO code 10;
// - the raw file grows by the end-of-data line only;
// - in a fresh job (no DAT or CTL before) the FRD file has one record per
//   CTL record, and their DAT ranges cover the DAT file one after another,
//   so the reduction reads every observation once.
#include <cstdint>
#include <string>

#include "common/job_files.h"
#include "common/number_text.h"
#include "common/random_file.h"
#include "fuzz/fuzz_support.h"
#include "rawread/forlundi.h"
#include "rawread/raw_records.h"
#include "tests/support/test_tool.h"

namespace {

using survey::fuzzing::require;
using survey::fuzzing::whole_records;

void require_kept(const std::string& before, const std::string& after, std::size_t length,
                  std::string_view file) {
  const std::string_view kept = whole_records(before, length);
  require(after.compare(0, kept.size(), kept) == 0,
          std::string(file) + ": a record written before was changed");
  require(after.size() >= kept.size(), std::string(file) + " lost records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sections = survey::fuzzing::split_sections(
      std::string_view(reinterpret_cast<const char*>(data), size), 4);
  const std::string &raw = sections[0], &dat = sections[1], &ctl = sections[2], &stn = sections[3];

  std::string keys = "xN\nFIELD.RAW\nJOB\nKNOWN\n";
  for (int i = 0; i < 60; ++i) keys += "1\n";
  survey::testing::TestTool t(keys);
  t.put_file("FIELD.RAW", raw);
  if (!dat.empty()) t.put_file("JOB.DAT", dat);
  if (!ctl.empty()) t.put_file("JOB.CTL", ctl);
  t.put_file("KNOWN.STN", stn);
  const int error = survey::run_forlundi(t.tool());
  require(error == 0 || error == survey::err::kInputPastEnd || error == survey::err::kTypeMismatch,
          "FORLUNDI stopped with error " + std::to_string(error));

  const std::string raw_after = t.file("FIELD.RAW");
  if (error == survey::err::kTypeMismatch) {
    auto unchanged = [&](std::string_view name, const std::string& before) {
      return t.has_file(name) ? t.file(name) == before : before.empty();
    };
    require(raw_after == raw && unchanged("JOB.DAT", dat) && unchanged("JOB.CTL", ctl),
            "a damaged raw value stopped the run after something was written");
    return 0;
  }
  require(survey::fuzzing::grew_by_end_of_data_line(raw, raw_after, "0=99 1=0 "),
          "the raw file changed other than by the end-of-data line: " +
              survey::fuzzing::shown(raw_after));

  const std::string dat_after = t.file("JOB.DAT");
  const std::string ctl_after = t.file("JOB.CTL");
  require_kept(dat, dat_after, survey::kDatRecordLength, "DAT");
  require_kept(ctl, ctl_after, survey::kCtlRecordLength, "CTL");
  const std::size_t first_new = whole_records(dat, survey::kDatRecordLength).size();
  // A part-record left by a write cut short elsewhere stays until a record
  // is written over it.
  if (dat_after != dat)
    require(dat_after.size() % survey::kDatRecordLength == 0, "DAT ends in a part-record");
  for (std::size_t at = first_new; at + survey::kDatRecordLength <= dat_after.size();
       at += survey::kDatRecordLength) {
    const std::string_view record = std::string_view(dat_after).substr(at, 40);
    require(survey::bytes_to_double(record.substr(16, 8)) != 0, "an observation without distance");
    require(survey::bytes_to_double(record.substr(32, 8)) != survey::kRoPointCode,
            "an RO sighting stored as an observation");
  }
  if (ctl_after != ctl)
    require(ctl_after.size() % survey::kCtlRecordLength == 0, "CTL ends in a part-record");

  if (error != 0 || !dat.empty() || !ctl.empty()) return 0;
  // A fresh job: FRD record k belongs to CTL record k, and the stations'
  // DAT ranges follow one another and cover the DAT file, so the reduction
  // finds every observation and no other.
  const std::string frd_after = t.file("JOB.FRD");
  require(frd_after.size() == ctl_after.size(), "the FRD file is not one record per station");
  double next_first = 1;
  for (std::size_t at = 0; at < frd_after.size(); at += survey::kFrdRecordLength) {
    const std::string_view record = std::string_view(frd_after).substr(at, 80);
    const survey::FrdRecord frd = survey::decode<survey::FrdRecord>(record);
    const double first = survey::number_value(frd.first_dat_record);
    const double count = survey::number_value(frd.point_count);
    require(first == next_first && count >= 0, "a station's DAT range does not follow the last");
    next_first = first + count;
  }
  require(next_first == 1 + dat_after.size() / 40, "the stations do not cover the DAT file");
  return 0;
}
