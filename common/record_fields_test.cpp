#include "common/record_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/tool_error.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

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

TEST(RecordFields, TextFieldsAreLeftAlignedBlankPaddedAndCut) {
  std::string record(20, '\0');
  put_text(record, {"first", 0, 10}, "TOO LONG FOR TEN");
  put_text(record, {"second", 10, 10}, "AB");
  EXPECT_EQ(record, "TOO LONG FAB        ");
  put_text(record, {"second", 10, 10}, "");
  EXPECT_EQ(get_text(record, {"second", 10, 10}), std::string(10, ' '));
  put_text(record, {"none", 0, 0}, "X");  // a field of no width changes nothing
  EXPECT_EQ(get_text(record, {"start", 0, 3}), "TOO");
}

TEST(RecordFields, DoublesLieAtTheirOffsets) {
  std::string record(16, ' ');
  put_double(record, 8, 1.5);
  EXPECT_EQ(record, std::string(8, ' ') + double_to_bytes(1.5));
  EXPECT_EQ(get_double(record, 8), 1.5);
  EXPECT_EQ(get_double(std::string(16, '\0'), 0), 0.0);
}

TEST(RecordFields, AFieldOutsideTheRecordIs50) {
  const std::string record(40, ' ');
  struct Case {
    int offset;
    int width;
    int error;
  };
  const Case cases[] = {{0, 40, 0},
                        {32, 8, 0},
                        {33, 8, err::kFieldOverflow},
                        {40, 0, 0},
                        {41, 0, err::kFieldOverflow},
                        {-1, 4, err::kFieldOverflow},
                        {0, 41, err::kFieldOverflow},
                        {2, -1, err::kFieldOverflow}};
  for (const Case& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.offset) + "," + std::to_string(c.width));
    std::string copy = record;
    EXPECT_EQ(error_of([&] { put_text(copy, {"f", c.offset, c.width}, "X"); }), c.error);
    EXPECT_EQ(error_of([&] { get_text(record, {"f", c.offset, c.width}); }), c.error);
  }
  std::string copy = record;
  EXPECT_EQ(error_of([&] { put_double(copy, 33, 1.0); }), err::kFieldOverflow);
  EXPECT_EQ(error_of([&] { get_double(record, -8); }), err::kFieldOverflow);
  EXPECT_EQ(copy, record);
}

TEST(RecordFields, ARecordCutShortIsZeroPadded) {
  EXPECT_EQ(whole_record("IJ", 8), std::string("IJ\0\0\0\0\0\0", 8));
  EXPECT_EQ(whole_record("", 3), std::string(3, '\0'));
  EXPECT_EQ(whole_record("ABCDEFGHIJ", 8), "ABCDEFGH");
}

}  // namespace
}  // namespace survey
