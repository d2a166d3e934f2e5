#include "survey/import/model.h"

#include <gtest/gtest.h>

namespace survey::companion {
namespace {

TEST(FieldModel, AnglesOfEveryUnitInDegrees) {
  struct Case {
    long double value;
    AngleUnit unit;
    long double degrees;
  };
  const Case cases[] = {
      {100, AngleUnit::gon, 90},         {1600, AngleUnit::mil, 90},
      {12.3000L, AngleUnit::dms, 12.5L}, {359.5959L, AngleUnit::dms, 359.99972222222222L},
      {-0.3000L, AngleUnit::dms, -0.5L}, {45.25L, AngleUnit::degrees, 45.25L},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(static_cast<double>(to_degrees(c.value, c.unit)), static_cast<double>(c.degrees),
                1e-9)
        << static_cast<double>(c.value);
}

// Fixed-width names lose their padding and leading zeros, not their zero.
TEST(FieldModel, FixedWidthNames) {
  EXPECT_EQ(fixed_width_name("00000CP1"), "CP1");
  EXPECT_EQ(fixed_width_name("00000101"), "101");
  EXPECT_EQ(fixed_width_name("        STLEV"), "STLEV");
  EXPECT_EQ(fixed_width_name("0000"), "0");
  EXPECT_EQ(fixed_width_name("    "), "");
}

}  // namespace
}  // namespace survey::companion
