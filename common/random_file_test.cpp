#include "common/random_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/tool_error.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

using testing::error_of;

class RandomFileTest : public ::testing::Test {
 protected:
  fs::path path() const { return dir_.path() / "JOB.DAT"; }
  TempDir dir_;
};

TEST_F(RandomFileTest, RecordsLieAtTheirOffsetsAndTheGapReadsAsZeros) {
  RandomFile f = RandomFile::open_path(path(), 16);
  EXPECT_TRUE(fs::exists(path()));  // created empty
  EXPECT_EQ(f.length_bytes(), 0u);
  const std::string record("\x01\x02\x03\x04\x05\x06\x07\x08STN1    ", 16);
  f.write(3, record);
  EXPECT_EQ(f.length_bytes(), 48u);
  EXPECT_EQ(f.record_count(), 3u);
  EXPECT_EQ(read_bytes(path()), std::string(32, '\0') + record);

  EXPECT_EQ(f.read(1), std::string(16, '\0'));  // a hole in the file
  EXPECT_EQ(f.read(3), record);
  // Past the end: zeros, and the file stays as it was.
  EXPECT_EQ(f.read(5), std::string(16, '\0'));
  EXPECT_EQ(f.length_bytes(), 48u);
}

TEST_F(RandomFileTest, ARecordCutShortByTheFileEndIsZeroFilled) {
  write_bytes(path(), "ABCDEFGHIJ");  // one record of 8 and two bytes of the next
  RandomFile f = RandomFile::open_path(path(), 8);
  EXPECT_EQ(f.record_count(), 1u);
  EXPECT_EQ(f.read(2), std::string("IJ\0\0\0\0\0\0", 8));
  f.write(2, "IJKLMNOP");
  EXPECT_EQ(read_bytes(path()), "ABCDEFGHIJKLMNOP");
}

// Records read where they lie give read's bytes: in order across the
// read-ahead blocks, out of order, after a write into the block, and at a
// part-record at the end, zero-filled.
TEST_F(RandomFileTest, RecordsReadInPlaceAreTheRecordsRead) {
  constexpr int kLength = 24;
  constexpr int kRecords = 6000;  // past two blocks read ahead
  const auto record_text = [](int n) {
    std::string text = "record " + std::to_string(n);
    text.resize(kLength, '.');
    return text;
  };
  std::string bytes;
  for (int n = 1; n <= kRecords; ++n) bytes += record_text(n);
  write_bytes(path(), bytes + "TAIL");
  RandomFile f = RandomFile::open_path(path(), kLength);
  for (int n = 1; n <= kRecords; ++n) {
    const std::string_view got = f.read_in_place(n);
    if (got != record_text(n)) FAIL() << "record " << n << " in order: " << got;
  }
  EXPECT_EQ(f.read_in_place(kRecords + 1), std::string("TAIL") + std::string(kLength - 4, '\0'));
  EXPECT_EQ(f.read_in_place(kRecords + 2), std::string(kLength, '\0'));
  for (const int n : {17, 3000, 2, 3, 5999, 1}) EXPECT_EQ(f.read_in_place(n), record_text(n)) << n;
  const std::string changed(kLength, 'W');
  f.write(4, changed);
  EXPECT_EQ(f.read_in_place(4), changed);
  EXPECT_EQ(f.read_in_place(5), record_text(5));
  EXPECT_EQ(f.read(4), changed);
}

TEST_F(RandomFileTest, OnlyWholeRecordsAreWritten) {
  RandomFile f = RandomFile::open_path(path(), 8);
  for (const std::string_view bad : {"", "SEVEN77", "NINE 9999"}) {
    SCOPED_TRACE("record of " + std::to_string(bad.size()) + " bytes");
    EXPECT_EQ(error_of([&] { f.write(1, bad); }), err::kFieldOverflow);
  }
  EXPECT_EQ(f.length_bytes(), 0u);
}

TEST_F(RandomFileTest, RecordNumbersRoundToNearestEven) {
  RandomFile f = RandomFile::open_path(path(), 4);
  struct Case {
    double number;
    char fill;
    std::uint64_t record;  // where the write lands
  };
  const Case cases[] = {{1.4, 'a', 1}, {2.5, 'b', 2}, {3.5, 'c', 4}, {0.6, 'd', 1}, {2.0, 'e', 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("record number " + std::to_string(c.number));
    f.write(c.number, std::string(4, c.fill));
    EXPECT_EQ(read_bytes(path()).substr((c.record - 1) * 4, 4), std::string(4, c.fill));
  }
}

TEST_F(RandomFileTest, BadRecordNumbersStop) {
  RandomFile f = RandomFile::open_path(path(), 40);
  const double bad_numbers[] = {
      0.0,          0.5,   -1.0,   2147483647.5,
      2147483648.0, 1e300, -1e300, std::numeric_limits<double>::infinity(),
      std::nan("")};
  for (const double n : bad_numbers) {
    SCOPED_TRACE("record number " + std::to_string(n));
    EXPECT_EQ(error_of([&] { f.read(n); }), err::kBadRecordNumber);
    EXPECT_EQ(error_of([&] { f.write(n, std::string(40, ' ')); }), err::kBadRecordNumber);
  }
  EXPECT_EQ(f.length_bytes(), 0u);
  EXPECT_EQ(error_of([&] { f.read(2147483647.0); }), 0);  // the last usable record
}

TEST_F(RandomFileTest, OpenAndUseErrors) {
  fs::create_directory(dir_.path() / "SUB");
  EXPECT_EQ(error_of([&] { RandomFile::open_path(dir_.path() / "SUB", 8); }),
            err::kPathFileAccessError);
  EXPECT_EQ(error_of([&] { RandomFile::open_path(dir_.path() / "NODIR" / "A.DAT", 8); }),
            err::kPathNotFound);
  const DosNames names(testing::drive_c_at(dir_.path().string()));
  EXPECT_EQ(error_of([&] { RandomFile::open(names, "", 8); }), err::kBadFileName);
  RandomFile via_name = RandomFile::open(names, "c:\\job.ctl", 80);
  EXPECT_TRUE(fs::exists(dir_.path() / "JOB.CTL"));

  RandomFile moved = std::move(via_name);
  EXPECT_EQ(error_of([&] { via_name.read(1); }), err::kBadFileNumber);
  EXPECT_EQ(error_of([&] { via_name.write(1, std::string(80, ' ')); }), err::kBadFileNumber);
  moved.close();
  EXPECT_EQ(error_of([&] { moved.write(1, std::string(80, ' ')); }), err::kBadFileNumber);
  EXPECT_EQ(error_of([&] { moved.length_bytes(); }), err::kBadFileNumber);
}

TEST_F(RandomFileTest, OpenedForReadingNeitherMakesNorChangesTheFile) {
  EXPECT_EQ(error_of([&] { RandomFile::open_for_reading(path(), 8); }), err::kFileNotFound);
  EXPECT_FALSE(fs::exists(path()));
  write_bytes(path(), "ABCDEFGHabcdefgh");
  fs::permissions(path(), fs::perms::owner_read | fs::perms::group_read);
  RandomFile f = RandomFile::open_for_reading(path(), 8);
  EXPECT_EQ(f.record_count(), 2u);
  EXPECT_EQ(f.read(2), "abcdefgh");
  EXPECT_NE(error_of([&] { f.write(1, "12345678"); }), 0);
  EXPECT_EQ(read_bytes(path()), "ABCDEFGHabcdefgh");
}

// The disk fills 3 bytes into the second record: the record cut short is
// taken back, and the file keeps the first whole.
TEST_F(RandomFileTest, FullDiskIs61AndLeavesWholeRecords) {
  testing::MemoryFileSystem files;
  files.fill_disk_at("FULL.DAT", 11);
  RandomFile f = RandomFile::open_path("FULL.DAT", 8, files);
  f.write(1, "12345678");
  EXPECT_EQ(error_of([&] { f.write(2, "ABCDEFGH"); }), err::kDiskFull);
  EXPECT_EQ(f.record_count(), 1u);
  EXPECT_EQ(files.bytes("FULL.DAT"), "12345678");
}

}  // namespace
}  // namespace survey
