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

TEST(DoubleBytes, LittleEndianBinary64) {
  struct Case {
    double value;
    const char* bytes;
  };
  const Case cases[] = {
      {1.0, "\x00\x00\x00\x00\x00\x00\xF0\x3F"},
      {-2.5, "\x00\x00\x00\x00\x00\x00\x04\xC0"},
      {0.1, "\x9A\x99\x99\x99\x99\x99\xB9\x3F"},
      {123.4530, "\xA2\x45\xB6\xF3\xFD\xDC\x5E\x40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.value));
    EXPECT_EQ(double_to_bytes(c.value), std::string(c.bytes, 8));
    EXPECT_EQ(bytes_to_double(std::string(c.bytes, 8)), c.value);
  }
  EXPECT_EQ(double_to_bytes(-0.0), std::string("\0\0\0\0\0\0\0\x80", 8));
  EXPECT_TRUE(std::isnan(bytes_to_double(double_to_bytes(std::nan("")))));
  EXPECT_EQ(bytes_to_double(std::string("\0\0\0\0\0\0", 6)), 0.0);  // short: zero-padded
  EXPECT_EQ(bytes_to_double(""), 0.0);
}

class RandomFileTest : public ::testing::Test {
 protected:
  fs::path path() const { return dir_.path() / "JOB.DAT"; }
  TempDir dir_;
};

TEST_F(RandomFileTest, RecordsLieAtTheirOffsetsAndTheGapReadsAsZeros) {
  RandomFile f = RandomFile::open_path(path(), 16);
  EXPECT_TRUE(fs::exists(path()));  // created empty
  EXPECT_EQ(f.length_bytes(), 0u);
  f.put_double(0, 1.5);
  f.put_text(8, 8, "STN1");
  f.write(3);
  EXPECT_EQ(f.length_bytes(), 48u);
  EXPECT_EQ(f.record_count(), 3u);
  EXPECT_EQ(read_bytes(path()), std::string(32, '\0') + double_to_bytes(1.5) + "STN1    ");

  f.read(1);  // a hole in the file
  EXPECT_EQ(f.buffer(), std::string(16, '\0'));
  f.read(3);
  EXPECT_EQ(f.get_double(0), 1.5);
  EXPECT_EQ(f.get_text(8, 8), "STN1    ");
  f.read(5);  // past the end: zeros, and the file stays as it was
  EXPECT_EQ(f.buffer(), std::string(16, '\0'));
  EXPECT_EQ(f.get_double(8), 0.0);
  EXPECT_EQ(f.length_bytes(), 48u);
}

TEST_F(RandomFileTest, ARecordCutShortByTheFileEndIsZeroFilled) {
  write_bytes(path(), "ABCDEFGHIJ");  // one record of 8 and two bytes of the next
  RandomFile f = RandomFile::open_path(path(), 8);
  EXPECT_EQ(f.record_count(), 1u);
  f.read(2);
  EXPECT_EQ(f.buffer(), std::string("IJ\0\0\0\0\0\0", 8));
  f.put_text(2, 6, "KLMNOPQ");
  f.write(2);
  EXPECT_EQ(read_bytes(path()), "ABCDEFGHIJKLMNOP");
}

TEST_F(RandomFileTest, TextFieldsAreLeftAlignedBlankPaddedAndCut) {
  RandomFile f = RandomFile::open_path(path(), 20);
  f.put_text(0, 10, "TOO LONG FOR TEN");
  f.put_text(10, 10, "AB");
  EXPECT_EQ(f.buffer(), "TOO LONG FAB        ");
  f.put_text(10, 10, "");
  EXPECT_EQ(f.get_text(10, 10), std::string(10, ' '));
  f.put_text(0, 0, "X");  // a field of no width changes nothing
  EXPECT_EQ(f.get_text(0, 3), "TOO");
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
    f.put_text(0, 4, std::string(4, c.fill));
    f.write(c.number);
    EXPECT_EQ(read_bytes(path()).substr((c.record - 1) * 4, 4), std::string(4, c.fill));
  }
}

TEST_F(RandomFileTest, BadRecordNumbersAndFieldsStop) {
  RandomFile f = RandomFile::open_path(path(), 40);
  const double bad_numbers[] = {
      0.0,          0.5,   -1.0,   2147483647.5,
      2147483648.0, 1e300, -1e300, std::numeric_limits<double>::infinity(),
      std::nan("")};
  for (const double n : bad_numbers) {
    SCOPED_TRACE("record number " + std::to_string(n));
    EXPECT_EQ(error_of([&] { f.read(n); }), err::kBadRecordNumber);
    EXPECT_EQ(error_of([&] { f.write(n); }), err::kBadRecordNumber);
  }
  EXPECT_EQ(f.length_bytes(), 0u);
  EXPECT_EQ(error_of([&] { f.read(2147483647.0); }), 0);  // the last usable record

  struct Field {
    int offset;
    int width;
    int error;
  };
  const Field fields[] = {{0, 40, 0},
                          {32, 8, 0},
                          {33, 8, err::kFieldOverflow},
                          {40, 0, 0},
                          {41, 0, err::kFieldOverflow},
                          {-1, 4, err::kFieldOverflow},
                          {0, 41, err::kFieldOverflow},
                          {2, -1, err::kFieldOverflow}};
  for (const Field& c : fields) {
    SCOPED_TRACE("field " + std::to_string(c.offset) + "," + std::to_string(c.width));
    EXPECT_EQ(error_of([&] { f.put_text(c.offset, c.width, "X"); }), c.error);
    EXPECT_EQ(error_of([&] { f.get_text(c.offset, c.width); }), c.error);
  }
  EXPECT_EQ(error_of([&] { f.put_double(33, 1.0); }), err::kFieldOverflow);
  EXPECT_EQ(error_of([&] { f.get_double(-8); }), err::kFieldOverflow);
}

TEST_F(RandomFileTest, OpenAndUseErrors) {
  fs::create_directory(dir_.path() / "SUB");
  EXPECT_EQ(error_of([&] { RandomFile::open_path(dir_.path() / "SUB", 8); }),
            err::kPathFileAccessError);
  EXPECT_EQ(error_of([&] { RandomFile::open_path(dir_.path() / "NODIR" / "A.DAT", 8); }),
            err::kPathNotFound);
  const DosNames names([&](const std::string& name) -> std::optional<std::string> {
    if (name == "SURVEY_DRIVE_C") return dir_.path().string();
    return std::nullopt;
  });
  EXPECT_EQ(error_of([&] { RandomFile::open(names, "", 8); }), err::kBadFileName);
  RandomFile via_name = RandomFile::open(names, "c:\\job.ctl", 80);
  EXPECT_TRUE(fs::exists(dir_.path() / "JOB.CTL"));

  RandomFile moved = std::move(via_name);
  EXPECT_EQ(error_of([&] { via_name.read(1); }), err::kBadFileNumber);
  EXPECT_EQ(error_of([&] { via_name.put_text(0, 1, "X"); }), err::kBadFileNumber);
  moved.close();
  EXPECT_EQ(error_of([&] { moved.write(1); }), err::kBadFileNumber);
  EXPECT_EQ(error_of([&] { moved.length_bytes(); }), err::kBadFileNumber);
}

TEST_F(RandomFileTest, FullDiskIs61) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  RandomFile f = RandomFile::open_path("/dev/full", 8);
  EXPECT_EQ(error_of([&] { f.write(1); }), err::kDiskFull);
}

}  // namespace
}  // namespace survey
