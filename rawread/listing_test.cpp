#include "rawread/listing.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "platform/cp437.h"

namespace survey {
namespace {

// The table line is the template's text with the numbers in it, and
// printable ASCII whatever the numbers (the screen takes it as its own
// UTF-8 without a look at its bytes): fields that overflow, NaN, the
// infinities, the smallest and largest doubles, negative zero.
TEST(TableLine, TemplateTextInPrintableAscii) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<double>> cases = {
      {1, 1, 123.4530, 89.5959, 1234.567, 1.5},
      {99999, 9999, 359.5959, 359.5959, 9999.999, 99.999},
      {123456, -12345, -1234.5678, 12345.6789, -123456.789, 123.456},  // every field overflows
      {kNan, kInf, -kInf, kNan, kInf, -kInf},
      {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
       std::numeric_limits<double>::denorm_min(), -0.0, 1e300, -1e-300},
  };
  const UsingTemplate prepared(kTableTemplate);
  for (const std::vector<double>& n : cases) {
    CurrentObservation current;
    current.point_code = n[1];
    current.horizontal_angle = n[2];
    current.zenith_angle = n[3];
    current.slope_distance = n[4];
    current.target_height = n[5];
    std::string room(table_line_room(), '\0');
    const char* end = write_table_line(room.data(), n[0], current);
    const std::string line(room.data(), static_cast<std::size_t>(end - room.data()));
    std::string expected;
    format_numbers(expected, prepared, n);
    EXPECT_EQ(line, expected);
    EXPECT_TRUE(printable_ascii(line)) << line;
  }
}

}  // namespace
}  // namespace survey
