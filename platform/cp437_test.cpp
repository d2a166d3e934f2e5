// Code page 437: the glyph table both ways, UTF-8 output, upper-casing.
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace survey {
namespace {

TEST(Cp437, Glyphs) {
  struct Case {
    int byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
      {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x14, U'\u00B6'}, {0x15, U'\u00A7'}, {0x1A, U'\u2192'},
      {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x81, U'\u00FC'}, {0x9E, U'\u20A7'}, {0x9F, U'\u0192'},
      {0xA9, U'\u2310'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'},
      {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xE6, U'\u00B5'}, {0xEA, U'\u03A9'},
      {0xF8, U'\u00B0'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFB, U'\u221A'}, {0xFD, U'\u00B2'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(c.byte)), c.glyph)
        << "byte 0x" << std::hex << c.byte;
  }
}

// Every byte shows a glyph of its own, so a typed glyph finds its byte.
TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(unicode_to_cp437(glyph), byte) << "byte 0x" << std::hex << byte;
  }
}

TEST(Cp437, ReverseLookupOfCodesAndStrangers) {
  struct Case {
    char32_t code_point;
    int byte;
  };
  const Case cases[] = {
      // Codes a key or a file carries stay codes.
      {0x00, 0x00},
      {0x08, 0x08},
      {0x0D, 0x0D},
      {0x1A, 0x1A},
      {0x1B, 0x1B},
      {0x7F, 0x7F},
      {U' ', 0x20},
      {U'a', 0x61},
      // Greek letters drawn by the same glyph.
      {U'\u03B2', 0xE1},
      {U'\u03BC', 0xE6},
      {U'\u2126', 0xEA},
      // No CP437 glyph.
      {U'\u20AC', -1},
      {U'\u00C0', -1},
      {U'\u00FE', -1},
      {0x80, -1},
      {0x1F600, -1},
      {0x110000, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode_to_cp437(c.code_point), c.byte)
        << "U+" << std::hex << static_cast<unsigned>(c.code_point);
  }
}

TEST(Cp437, Utf8) {
  EXPECT_EQ(cp437_to_utf8("AB c~"), "AB c~");
  EXPECT_EQ(cp437_to_utf8(std::string("\0\x01\x7F", 3)), "\u0020\u263A\u2302");
  EXPECT_EQ(cp437_to_utf8("\x81\xE1\xFF"), "\u00FC\u00DF\u00A0");
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB\xB0"), "\u2554\u2550\u2557\u2591");
  EXPECT_EQ(cp437_to_utf8(""), "");
  // Runs of printable ASCII between other bytes: a text converts as its
  // bytes one by one do.
  EXPECT_EQ(cp437_to_utf8("ab\x01"
                          "cd\x7F\x1F"
                          "~ \xFE"),
            "ab\u263Acd\u2302\u25BC~ \u25A0");
  std::string every_byte;
  std::string one_by_one;
  for (int byte = 255; byte >= 0; --byte) {
    const std::string one(1, static_cast<char>(byte));
    every_byte += one + "x";
    one_by_one += cp437_to_utf8(one) + "x";
  }
  EXPECT_EQ(cp437_to_utf8(every_byte), one_by_one);
  // Every byte at every place of printable runs of every length to 40,
  // which are passed over sixteen bytes at a time, the last bytes as the
  // block that ends with them (a short run as two words); the same written
  // into room of three bytes for each byte, which nothing passes.
  std::string room;
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string run(length, '~');
        run[at] = static_cast<char>(byte);
        const std::string expected =
            run.substr(0, at) + cp437_to_utf8(run.substr(at, 1)) + run.substr(at + 1);
        ASSERT_EQ(cp437_to_utf8(run), expected)
            << "byte " << byte << " at " << at << " of " << length;
        room.assign(3 * length + 1, '\xAA');
        const char* end = put_cp437_as_utf8(run, room.data());
        ASSERT_EQ(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())),
                  expected)
            << "written: byte " << byte << " at " << at << " of " << length;
        ASSERT_EQ(room.back(), '\xAA');
      }
    }
  }
}

TEST(Cp437, UpperCasePairsOnly) {
  for (int byte = 0; byte < 256; ++byte) {
    int expected = byte;
    if (byte >= 'a' && byte <= 'z') expected = byte - 'a' + 'A';
    const std::pair<int, int> pairs[] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},
                                         {0xA4, 0xA5}, {0x86, 0x8F}, {0x87, 0x80}};
    for (const auto& [lower, upper] : pairs) {
      if (byte == lower) expected = upper;
    }
    EXPECT_EQ(cp437_upper(static_cast<std::uint8_t>(byte)), expected)
        << "byte 0x" << std::hex << byte;
  }
}

}  // namespace
}  // namespace survey

namespace survey {
namespace {

TEST(Utf8ToCp437, HostNamesBackToTheirCodes) {
  struct Case {
    std::string utf8;
    std::string cp437;
    bool exact;
  };
  const Case cases[] = {
      {"JOB.DAT", "JOB.DAT", true},
      {"\xC3\x9C"
       "BER",
       "\x9A"
       "BER",
       true},                          // Ü
      {"\xE2\x95\x94", "\xC9", true},  // ╔
      {"\xE2\x82\xAC", "?", false},    // € has no CP437 code
      {"A\xFF"
       "B",
       "A?B", false},             // not UTF-8
      {"\xC3", "?", false},       // cut short
      {"\xC0\x81", "??", false},  // overlong form
      {cp437_to_utf8(std::string("\x01\x7F\xFE", 3)), std::string("\x01\x7F\xFE", 3), true},
  };
  for (const Case& c : cases) {
    bool exact = !c.exact;
    EXPECT_EQ(utf8_to_cp437(c.utf8, &exact), c.cp437) << c.utf8;
    EXPECT_EQ(exact, c.exact) << c.utf8;
  }
}

}  // namespace
}  // namespace survey
