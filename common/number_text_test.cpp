// Print form, number reading and using templates: the exact characters the
// tools write into listings and into the CTL and FRD files.
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/tool_error.h"

namespace survey {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberText, PrintsTheSuitesForms) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {5, " 5"},
      {-2.5, "-2.5"},
      {0.25, " .25"},
      {1.0 / 3.0, " .3333333333333333"},
      {2.0 / 3.0, " .6666666666666666"},
      {812345.678, " 812345.678"},
      {0.05, " 5E-002"},
      {1.5e16, " 1.5E+016"},
      {-0.000123, "-1.23E-004"},
      {0.1, " .1"},
      {0.09, " 9E-002"},
      {1234567890123456, " 1234567890123456"},
      {-1234567890123456, "-1234567890123456"},
      {9999999999999998, " 9999999999999998"},
      {1e16, " 1E+016"},
      {12345678901234567.0, " 1.234567890123457E+016"},
      {-0.0, " 0"},
      {0, " 0"},
      {0.5, " .5"},
      {-0.5, "-.5"},
      {100, " 100"},
      {123.456, " 123.456"},
      {-1e-5, "-1E-005"},
      {1e308, " 1E+308"},
      {std::numeric_limits<double>::max(), " 1.797693134862316E+308"},
      {std::numeric_limits<double>::min(), " 2.225073858507201E-308"},
      // Subnormal values print as 0, whatever their sign.
      {std::numeric_limits<double>::denorm_min(), " 0"},
      {-std::numeric_limits<double>::denorm_min(), " 0"},
      // A value just below a power of ten keeps its 16 digits; only one
      // whose 16-digit rounding reaches the power prints as the power.
      {0.09999999999999999, " 9.999999999999999E-002"},
      {0.9999999999999999, " .9999999999999999"},
      {-0.9999999999999997, "-.9999999999999997"},
      {99.99999999999999, " 99.99999999999999"},
      {99999.99999999999, " 99999.99999999999"},
      {9.999999999999995e-301, " 9.999999999999995E-301"},
      {1e23, " 9.999999999999999E+022"},
      // The doubles nearest 10^-14 and 10^24 lie below them, within half
      // a unit of the 16th digit.
      {1e-14, " 1E-014"},
      {1e24, " 1E+024"},
      // The 16-digit integer is rounded to nearest even: 1e15 + 0.5 is
      // exactly representable and stays 1000000000000000.
      {1e15 + 0.5, " 1000000000000000"},
      {1e15 + 1.5, " 1000000000000002"},
      // The digits come from |x| * 10^(15 - e) in extended precision, which
      // differs from correctly rounded decimal conversion in the last digit
      // for these values.
      {8664.269323133843, " 8664.269323133844"},
      {0.46427603660804595, " .464276036608046"},
      {0.9284811455379473, " .9284811455379472"},
      {0.0033452832128343735, " 3.345283212834374E-003"},
      {9.278796321761619e-12, " 9.278796321761618E-012"},
      {std::nan(""), " NAN"},
      {kInf, " INF"},
      {-kInf, "-INF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_text(c.value), c.text) << "value " << c.value;
  }
}

TEST(NumberText, PrintFormAddsOneBlank) {
  EXPECT_EQ(print_form(5), " 5 ");
  EXPECT_EQ(print_form(-0.000123), "-1.23E-004 ");
}

TEST(NumberValue, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {" 5E-002", 0.05},
      {"-.5", -0.5},
      {"12ABC", 12},
      {"", 0},
      {"1.5D+2", 150},
      {"1.5d+2", 150},
      {"1e3", 1000},
      {"1 2", 1},
      {" \t\n 7", 7},
      {"\r5", 0},
      {"+3", 3},
      {"1.2.3", 1.2},
      {"E5", 0},
      {"5E", 5},
      {"5E+", 5},
      {"5E-x", 5},
      {"-", 0},
      {".", 0},
      {"-.", 0},
      {".5", 0.5},
      {"000.000120", 0.00012},
      {"  -1.23E-004", -0.000123},
      {" 812345.678 ", 812345.678},
      {"1E400", kInf},
      {"-1E400", -kInf},
      {"1E-400", 0},
      {"1E99999999999999999999", kInf},
      {"0.000000000000000000000000001", 1e-27},
      {"123456789012345678", 123456789012345678.0},
      {"2.5E+016", 2.5e16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_value(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

TEST(NumberValue, ZeroHasNoSign) {
  for (const char* text : {"-0", "-0.000", "-1E-400", "-"}) {
    EXPECT_FALSE(std::signbit(number_value(text))) << "text \"" << text << "\"";
  }
}

// Numbers written by one tool are read back by the next.
TEST(NumberValue, ReadsBackWhatNumberTextWrote) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<long long> mantissa(100000000000000LL, 999999999999999LL);
  std::uniform_int_distribution<int> exponent(-40, 40);
  for (int i = 0; i < 20000; ++i) {
    const std::string decimal =
        std::to_string(mantissa(random)) + "E" + std::to_string(exponent(random));
    const double x = number_value(decimal);
    ASSERT_EQ(number_value(number_text(x)), x) << decimal << " printed " << number_text(x);
  }
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t pattern = bits(random);
    double x = 0;
    std::memcpy(&x, &pattern, sizeof x);
    if (!std::isfinite(x) || std::fabs(x) < std::numeric_limits<double>::min()) continue;
    const double back = number_value(number_text(x));
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 15);
    ASSERT_LE(std::fabs(back - x), unit * 1.0001) << x << " printed " << number_text(x);
  }
}

std::string format_one(std::string_view t, UsingItem item) { return format_using(t, {item}); }

TEST(FormatUsing, NumericFields) {
  struct Case {
    const char* field;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {"###.###", 0.5, "  0.500"},
      {"#####", -12, "  -12"},
      {"##.##", 2.345, " 2.35"},
      {"###.#", 1234.5, "%1234.5 "},
      {"###.#", -1234.5, "%-1234.5 "},
      {"###.###", 999.9996, "%999.9996 "},
      {"#####", 0.4, "    0"},
      {"#####", -0.4, "   -0"},
      {"#####", 0, "    0"},
      // Half-up on the digits of the magnitude, so halves go away from zero.
      {"##", 1.5, " 2"},
      {"##", 2.5, " 3"},
      {"##", -2.5, "-3"},
      {"#.##", 0.005, "0.01"},
      {"#.##", 0.0049, "0.00"},
      {"#.##", 0.05, "0.05"},
      {"###.##", 99.995, "100.00"},
      {"##.##", 99.995, "%99.995 "},
      // 9.995 is stored just below the half: its print form is 9.994999999999999.
      {"#.##", 9.995, "9.99"},
      {"####.####", 1.0 / 3.0, "   0.3333"},
      {"##.######", 0.25, " 0.250000"},
      // The "-" takes a position; the "0" goes only where there is room.
      {"##", -9, "-9"},
      {"#", -9, "%-9 "},
      {"#.##", -0.5, "-.50"},
      {"##.##", -0.5, "-0.50"},
      {".##", 0.255, ".26"},
      {".##", 0, ".00"},
      {".##", -0.5, "%-.5 "},
      {".##", 1.5, "%1.5 "},
      // Tiny values count as zero and lose their sign.
      {"#.##", 1e-40, "0.00"},
      {"#.##", -1e-40, "0.00"},
      {"#.#", 1e-36, "0.0"},
      {"#.##", -0.0, "0.00"},
      {"###", -std::numeric_limits<double>::denorm_min(), "  0"},
      // Exponent-form values are shifted to fixed notation first.
      {"####", 1.5e3, "1500"},
      {"########.#", 1.5e-2, "       0.0"},
      {"########.##", 1.5e-2, "       0.02"},
      {"#####", 1.5e16, "%1.5E+016 "},
      {"#####", -1e20, "%-1E+020 "},
      {"###.", 5, "  5."},
      // Wide fields: 18 digits from the first to the last place, then 19.
      {"####################.###", 123456789012345.6, "     123456789012345.600"},
      {"###################.#", 1.25e17, " 125000000000000000.0"},
      // The first dropped place lies above the first digit: nothing rounds up.
      {"#.##", 0.0004, "0.00"},
      {"#.##", -0.0004, "-.00"},
      // ... or is the first digit: a half rounds up to the last place.
      {"#.###", 0.0006, "0.001"},
      {"#.##", 0.0096, "0.01"},
      // A carry out of the first digit: one more digit, before the point or
      // in the fraction's leading zeros.
      {"#.###", 0.0095, "0.010"},
      {"#.###", -0.0095, "-.010"},
      {"###.####", 9.99996, " 10.0000"},
      {"####.#", 999.96, "1000.0"},
      {"####.####", 359.99995, " 360.0000"},
      // 16 and 17 places from the first digit to the last kept one: all of
      // the 16 digits kept, then a zero past them.
      {"##########.######", 1234567890.123456, "1234567890.123456"},
      {"###############.###", 12345678901234.5, " 12345678901234.500"},
      // A record number past the field, whole or not.
      {"#####", 123456, "%123456 "},
      {"#####", 99999.5, "%99999.5 "},
      // The overflow form shows the value's 16 digits, also just below a
      // power of ten.
      {"#", -0.9999999999999997, "%-.9999999999999997 "},
      // No finite field holds these: they take the overflow form.
      {"#####", std::nan(""), "%NAN "},
      {"#####", kInf, "%INF "},
      {"#####", -kInf, "%-INF "},
  };
  // format_numbers gives the same text, in a line kept from case to case.
  std::string line = "a longer line than any of the cases leaves in it";
  for (const auto& c : cases) {
    EXPECT_EQ(format_one(c.field, c.value), c.text)
        << "value " << c.value << " in \"" << c.field << "\"";
    const double numbers[] = {c.value};
    format_numbers(line, c.field, numbers);
    EXPECT_EQ(line, c.text) << "format_numbers: value " << c.value << " in \"" << c.field << "\"";
  }
}

TEST(FormatNumbers, WritesWholeLinesIntoTheKeptOne) {
  struct Case {
    const char* using_template;
    std::vector<double> numbers;
    const char* text;
  };
  const char* const table = "#####    ####     ####.####    ####.####    ####.###    ##.###";
  const Case cases[] = {
      {table,
       {123456, 17, 123.453, 90.1234, 57.844, 1.5},
       "%123456       17      123.4530      90.1234      57.844     1.500"},
      {table,
       {99999, -1, 359.99995, -0.00004, 1e20, std::nan("")},
       "99999      -1      360.0000      -0.0000    %1E+020     %NAN "},
      {"[##|##]", {1, 2, 3}, "[ 1| 2][ 3|"},
      {"head ## tail", {}, "head "},
  };
  std::string line;
  for (const auto& c : cases) {
    format_numbers(line, c.using_template, c.numbers);
    EXPECT_EQ(line, c.text) << "template \"" << c.using_template << "\"";
    // The same with the template prepared once.
    const UsingTemplate prepared(c.using_template);
    format_numbers(line, prepared, c.numbers);
    EXPECT_EQ(line, c.text) << "prepared \"" << c.using_template << "\"";
    // Written at the front of a longer line, with the room the template
    // asks for and not a byte more.
    if (c.numbers.size() != 6) continue;
    std::vector<char> room(numbers_room(prepared));
    const char* end = write_numbers(room.data(), prepared, c.numbers);
    EXPECT_EQ(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())), c.text)
        << "written at its place: \"" << c.using_template << "\"";
  }
}

// format_line with a prepared template and items read in place gives
// format_using's line, texts and errors alike.
TEST(FormatLine, GivesFormatUsingsLine) {
  const UsingTemplate point("####   #######.###   #######.###   #####.###      \\            \\");
  std::string line;
  const UsingView items[] = {12.0, 10008.6314, 20061.0786, 99.7944, std::string_view("P2*")};
  format_line(line, point, items);
  EXPECT_EQ(line, format_using("####   #######.###   #######.###   #####.###      \\            \\",
                               {12.0, 10008.6314, 20061.0786, 99.7944, std::string("P2*")}));
  EXPECT_EQ(line, "  12     10008.631     20061.079      99.794      P2*           ");
  const UsingView long_text[] = {std::string_view("ABCDEFGH"), 1.5, std::string_view("Z")};
  format_line(line, UsingTemplate("<\\  \\|#.#>"), long_text);
  EXPECT_EQ(line, "<ABCD|1.5><Z   |");
  const UsingView mismatch[] = {std::string_view("X")};
  EXPECT_THROW(format_line(line, point, mismatch), ToolError);
}

TEST(FormatNumbers, RefusesTextFieldsAndTemplatesWithoutFields) {
  struct Case {
    const char* using_template;
    int error;
  };
  const Case cases[] = {
      {"## \\ \\", err::kTypeMismatch},
      {"&", err::kTypeMismatch},
      {"just text", err::kIllegalFunctionCall},
  };
  for (const auto& c : cases) {
    std::string line;
    const double numbers[] = {1.0, 2.0};
    try {
      format_numbers(line, c.using_template, numbers);
      ADD_FAILURE() << "no error for \"" << c.using_template << "\"";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.number(), c.error) << "template \"" << c.using_template << "\"";
    }
  }
}

TEST(FormatUsing, TextFieldsAndLiterals) {
  struct Case {
    const char* using_template;
    UsingItem item;
    const char* text;
  };
  const Case cases[] = {
      {"\\\\", std::string(","), ", "},
      {"\\   \\", std::string("AB"), "AB   "},
      {"\\   \\", std::string("ABCDEFG"), "ABCDE"},
      {"\\   \\", std::string(""), "     "},
      {"!", std::string("XYZ"), "X"},
      {"<&>", std::string("XYZ"), "<XYZ>"},
      {"Pt.No=  #####", 7.0, "Pt.No=      7"},
      {"_####", 5.0, "#  5"},
      {"__##", 5.0, "_ 5"},
      {"_\\\\  \\", std::string("A"), "\\A   "},
      {"## items.", 3.0, " 3 items."},
      {"a \\ b ##", 4.0, "a \\ b  4"},
      {"+-*$,^ ##", 1.0, "+-*$,^  1"},
      {"##_", 1.0, " 1_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_one(c.using_template, c.item), c.text)
        << "template \"" << c.using_template << "\"";
  }
}

TEST(FormatUsing, TemplateStartsAgainForFurtherItems) {
  EXPECT_EQ(format_using("[##|##]", {1.0, 2.0, 3.0}), "[ 1| 2][ 3|");
  EXPECT_EQ(format_using("X=## ", {1.0, 2.0}), "X= 1 X= 2 ");
  EXPECT_EQ(format_using("no fields", {}), "no fields");
  EXPECT_EQ(format_using("head ## tail", {}), "head ");
}

TEST(FormatUsing, SuiteTemplates) {
  EXPECT_EQ(format_using("STN ###:   RO Diff = ###.# sec   BRG Correction = ###.#####",
                         {3.0, 12.3456, 0.00123}),
            "STN   3:   RO Diff =  12.3 sec   BRG Correction =   0.00123");
  EXPECT_EQ(format_using("STN ###:   RO Diff = ###.# sec   BRG Correction = ###.#####",
                         {4.0, -359.99, 1.0}),
            "STN   4:   RO Diff = %-359.99  sec   BRG Correction =   1.00000");
  const std::string comma = ",";
  EXPECT_EQ(format_using("#####\\\\#######.###\\\\#######.###\\\\####.###\\\\####\\\\\\          "
                         "\\ \\     \\",
                         {12.0, comma, 1000.5, comma, 2000.25, comma, 10.125, comma, 7.0, comma,
                          std::string("CODE"), std::string("X")}),
            "   12,    1000.500,    2000.250,   10.125,    7, CODE         X      ");
  EXPECT_EQ(format_using("             N of Station=  #######.###", {-5123.4567}),
            "             N of Station=    -5123.457");
}

// A line of one item per field is written apart from the others; the same
// items twice take the template twice in the general writer, so the line
// of two rounds is the one-round line written twice, overflows and texts
// of any length alike.
TEST(FormatUsing, OneRoundLineIsHalfOfTwoRounds) {
  struct Case {
    const char* using_template;
    std::vector<UsingItem> items;
  };
  const std::string comma = ",";
  const Case cases[] = {
      {"#####    ####     ####.####    ####.####    ####.###    ##.###",
       {123.0, 17.0, 123.453, -90.1234, 1e20, std::nan("")}},
      {"#####    ####     ####.####    ####.####    ####.###    ##.###",
       {99999.0, -1.0, 359.99995, -0.00004, 57.844, -9.9996}},
      {"#####\\\\#######.###\\\\#######.###\\\\####.###\\\\####\\\\\\          \\ \\     \\",
       {123456.0, comma, 20061.0786, comma, -10008.6314, comma, 650090.82007, comma, 105.0, comma,
        std::string("A CODE TEXT LONGER THAN 12"), std::string("ALT")}},
      {"<\\  \\|!|#.#>  and a literal text of more than sixteen characters",
       {std::string("ABCDEFGH"), std::string(""), -0.04}},
      {"_##.###################", {1.25e-12}},
  };
  for (const auto& c : cases) {
    const std::string once = format_using(c.using_template, c.items);
    std::vector<UsingItem> both = c.items;
    both.insert(both.end(), c.items.begin(), c.items.end());
    EXPECT_EQ(format_using(c.using_template, both), once + once)
        << "template \"" << c.using_template << "\"";
  }
}

// A text field's characters and a literal text, of every length up to past
// the 16 that one store writes, against the plain text.
TEST(FormatUsing, TextsAndLiteralsOfEveryLength) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (std::size_t length = 0; length <= 20; ++length) {
    const std::string text = letters.substr(0, length);
    for (const std::size_t width :
         {std::size_t{2}, std::size_t{9}, std::size_t{16}, std::size_t{19}}) {
      const std::string field = "\\" + std::string(width - 2, ' ') + "\\";
      std::string want = text.substr(0, width);
      want.resize(width, ' ');
      EXPECT_EQ(format_using(field + "|", {text}), want + "|")
          << length << " characters in a field of " << width;
    }
    EXPECT_EQ(format_using("&|", {text}), text + "|") << length << " characters in \"&\"";
    EXPECT_EQ(format_using(text + "#" + text, {7.0}), text + "7" + text) << "literal of " << length;
  }
}

TEST(FormatUsing, ItemMeetingTheWrongFieldIsTypeMismatch) {
  struct Case {
    const char* using_template;
    std::vector<UsingItem> items;
  };
  const Case cases[] = {
      {"\\  \\", {1.0}},
      {"###", {std::string("A")}},
      {"## \\ \\", {1.0, 2.0}},
      {"##", {1.0, std::string("A")}},
  };
  for (const auto& c : cases) {
    try {
      format_using(c.using_template, c.items);
      ADD_FAILURE() << "no error for \"" << c.using_template << "\"";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.number(), err::kTypeMismatch) << "template \"" << c.using_template << "\"";
    }
  }
}

TEST(FormatUsing, ItemsWithoutAnyFieldAreRefused) {
  try {
    format_using("just text", {1.0});
    ADD_FAILURE() << "no error";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.number(), err::kIllegalFunctionCall);
  }
}

}  // namespace
}  // namespace survey
