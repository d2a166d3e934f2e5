#include "common/typed_number.h"

#include <gtest/gtest.h>

namespace survey {
namespace {

TEST(TypedNumber, WhollyANumber) {
  struct Case {
    const char* text;
    bool number;
  };
  const Case cases[] = {
      {"5040.5", true}, {" 64.399 ", true}, {"-.5", true},       {"+7", true},     {"7.", true},
      {"1E3", true},    {"1.5d-2", true},   {"90.20509 ", true}, {"", false},      {"  ", false},
      {".", false},     {"-", false},       {"64,399", false},   {"9O.2", false},  {"1 2", false},
      {"1..2", false},  {"1.2.3", false},   {"5E", false},       {"5E+", false},   {"0x10", false},
      {"\t5", false},   {"nan", false},     {"inf", false},      {"1E999", false}, {"12ABC", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_number_text(c.text), c.number) << '"' << c.text << '"';
}

// A value read where it lies in a line: up to its first blank.
TEST(TypedNumber, WhollyANumberUpToItsBlank) {
  struct Case {
    const char* text;
    bool number;
  };
  const Case cases[] = {
      {"5.5 9=1 ", true},
      {"5.5", true},
      {"-.5 x", true},
      {"5E3 7=1", true},
      {"", false},
      {" 5 ", false},
      {"5,5 x", false},
      {"5E 3", false},
      {"5x ", false},
      {"\t5 ", false},
      {"1E999 ", false},
      {"1.2.3 ", false},
      // Up to seven digits either side of the point are told at once, more
      // by the full look.
      {"1234567.1234567 9=1 ", true},
      {"12345678 ", true},
      {"5.12345678", true},
      {"-1.500 7=1", true},
      {"7.", true},
      {".", false},
      {"- 5", false},
      {"1.5e", false},
      {"235.02362 8=91.16472 ", true},
      {"12345678.9012345 9=1 ", true},
      {"1234567890123456789 ", true},
      {". 7=1.000 8=90.0000 ", false},
      {"1.2.3 7=1.000 8=90.00 ", false},
      {"9O.20509 8=90.0000 ", false},
      {"64,399 7=100.0000 ", false},
      {" 5.000 7=100.0000 ", false},
      {"5.5E2 7=100.00000 ", true},
      {"12345.6789012.34 ", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_number_up_to_blank(c.text), c.number) << '"' << c.text << '"';
}

TEST(TypedNumber, WordsSayWhatANumberLooksLike) {
  EXPECT_EQ(not_a_number_words("64,399 ", "1.5"),
            "64,399 is not a number: type it with a point, as 64.399");
  EXPECT_EQ(not_a_number_words("9O.20509", "1.5"),
            "9O.20509 is not a number: type the digit 0, not the letter O, as 90.20509");
  // Two commas, or a comma beside a point, are no decimal comma.
  EXPECT_EQ(not_a_number_words("1,000,5", "1.5"),
            "1,000,5 is not a number: type digits with at most one point, as 1.5");
  EXPECT_EQ(not_a_number_words("OK", "1.5"),
            "OK is not a number: type digits with at most one point, as 1.5");
}

}  // namespace
}  // namespace survey
