// Fuzz target: the NEH linework reader of `survey export` and `survey plot`
// from any NEH and FRD bytes (the input's two first sections; an empty FRD
// section reads without the job) and a range of records (the third
// section's two doubles). The reader refuses with a FileError naming a
// file, or hands on points in record order within the range, each of a
// record of the file, and lines whose points are points it handed on, in
// order; the whole read gives what the streamed one gives.
#include <cmath>
#include <cstdint>
#include <string>

#include "common/job_files.h"
#include "fuzz/fuzz_support.h"
#include "survey/io/linework.h"
#include "tests/support/test_tool.h"

using survey::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace c = survey::companion;
  static const survey::testing::TempDir dir;
  static const bool tables = [] {
    survey::testing::write_bytes(dir.path() / "PCOD.TXT", survey::fuzzing::code_table_text("D"));
    survey::testing::write_bytes(dir.path() / "ACBK.TXT", survey::fuzzing::code_table_text("A"));
    return true;
  }();
  (void)tables;
  const std::vector<std::string> sections = survey::fuzzing::split_sections(
      std::string_view(reinterpret_cast<const char*>(data), size), 3);
  survey::testing::write_bytes(dir.path() / "JOB.NEH", sections[0]);
  survey::testing::write_bytes(dir.path() / "JOB.FRD", sections[1]);

  c::LineworkSource source;
  source.neh = dir.path() / "JOB.NEH";
  if (!sections[1].empty()) source.job = dir.path() / "JOB.FRD";
  const double from = survey::fuzzing::double_at(sections[2], 0);
  const double to = survey::fuzzing::double_at(sections[2], 8);
  if (std::isfinite(from) && std::fabs(from) < 1e12) source.from = static_cast<long long>(from);
  if (std::isfinite(to) && std::fabs(to) < 1e12) source.to = static_cast<long long>(to);

  const auto records = static_cast<long long>(sections[0].size() / survey::kNehRecordLength);
  std::vector<long long> numbers;
  std::vector<c::NehPoint> points;
  std::size_t lines = 0;
  try {
    c::LineworkSink sink;
    sink.point = [&](const c::NehPoint& p) {
      require(p.number >= 1 && p.number <= records, "a point of no record of the file");
      require(p.number >= source.from && p.number <= source.to, "a point outside the range");
      require(numbers.empty() || p.number > numbers.back(), "points out of record order");
      numbers.push_back(p.number);
      points.push_back(p);
    };
    sink.line = [&](const c::Polyline& line) {
      ++lines;
      long long previous = 0;
      for (const c::NehPoint& p : line.points) {
        require(p.number > previous, "a line's points out of order");
        previous = p.number;
        require(std::binary_search(numbers.begin(), numbers.end(), p.number),
                "a line's point that was not handed on first");
      }
    };
    c::trace_linework(source, sink);
  } catch (const c::FileError& e) {
    require(std::string_view(e.what()).size() > 0, "a refusal without words");
    return 0;
  }
  const c::Linework whole = c::read_linework(source);
  require(whole.points.size() == points.size() && whole.lines.size() == lines,
          "the whole read differs from the streamed one");
  return 0;
}
