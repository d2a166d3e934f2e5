/*
 * Builds coordinate files of known size, runs find_data_end on them through a RandomFile and
 * compares the record number it returns with the expected one. A second test covers a record
 * length the search refuses.
 */
#include "common/neh_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/record_fields.h"
#include "platform/tool_error.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

// A coordinate file of `filled` points (first double non-zero, some of them
// negative as line marks make them) followed by `free_after` zero records.
std::string coordinate_file(int filled, int free_after, int record_length) {
  std::string bytes;
  for (int n = 1; n <= filled; ++n) {
    // Every seventh northing is negative, -5007 for n = 7, and must still count as filled: the
    // search asks only whether it differs from 0.
    const double northing = (n % 7 == 0 ? -1 : 1) * (5000.0 + n);
    std::string record =
        double_to_bytes(northing) + double_to_bytes(1000.0 + n) + double_to_bytes(0.0);
    record.resize(static_cast<std::size_t>(record_length), ' ');
    bytes += record;
  }
  bytes.append(static_cast<std::size_t>(free_after * record_length), '\0');
  return bytes;
}

TEST(FindDataEnd, FirstFreeRecordOfRealFiles) {
  struct Case {
    int filled, free_after, record_length;
    double first_free;
  };
  // With 3999 or 4000 points the first bisection returns 4000; only a filled record 4000 sends the
  // search on, up to 8000. 8000 points fill that bound too, moving it to 16000.
  const Case cases[] = {
      {0, 0, 24, 1},       {1, 0, 24, 2},       {3, 0, 24, 4},       {3, 2, 24, 4},
      {3, 0, 40, 4},       {2000, 0, 24, 2001}, {3998, 0, 24, 3999}, {3999, 0, 24, 4000},
      {4000, 0, 24, 4001},  // past the first bound: doubling, then bisection
      {4000, 5, 24, 4001}, {5000, 0, 24, 5001}, {7999, 0, 24, 8000}, {8000, 0, 24, 8001},
      {8001, 0, 32, 8002},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir.path() / "POINTS.NEH";
    testing::write_bytes(path, coordinate_file(c.filled, c.free_after, c.record_length));
    RandomFile f = RandomFile::open_path(path, c.record_length);
    // No search can return -1, so an r left unset fails.
    double r = -1;
    find_data_end(f, r);
    EXPECT_EQ(r, c.first_free) << c.filled << " points, record length " << c.record_length;
    f.close();
    // Nothing is written by the search.
    EXPECT_EQ(testing::read_bytes(path), coordinate_file(c.filled, c.free_after, c.record_length))
        << c.filled << " points";
  }
}

TEST(FindDataEnd, RecordsShorterThanThreeDoublesAreError50) {
  testing::TempDir dir;
  // 16 bytes hold two doubles; the length is checked before any read, so the file needs no points.
  RandomFile f = RandomFile::open_path(dir.path() / "SHORT.NEH", 16);
  double r = 7;
  EXPECT_THAT([&] { find_data_end(f, r); },
              ::testing::Throws<ToolError>(::testing::Property(&ToolError::number, 50)));
}

}  // namespace
}  // namespace survey
