#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/tool_error.h"

namespace survey {
namespace {

// What the one decoder makes of a byte string: code points, or -1 for a
// byte that starts no valid sequence.
std::vector<long> decoded(std::string_view text) {
  std::vector<long> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
    } else if (const auto code = decode_utf8_sequence(text, i, length)) {
      out.push_back(static_cast<long>(*code));
    } else {
      out.push_back(-1);
    }
    i += length;
  }
  return out;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<long> code_points;
};

const Case kCases[] = {
    {"ASCII", "/A", {'/', 'A'}},
    {"2 bytes", "\xC3\x9C", {0xDC}},
    {"3 bytes", "\xE2\x95\x94", {0x2554}},
    {"4 bytes", "\xF0\x9F\x98\x80", {0x1F600}},
    {"the last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
    {"last before the surrogates", "\xED\x9F\xBF", {0xD7FF}},
    {"first after the surrogates", "\xEE\x80\x80", {0xE000}},
    // Overlong forms of "/", NUL and the largest code point of each shorter
    // form: every byte invalid on its own.
    {"2-byte overlong /", "\xC0\xAF", {-1, -1}},
    {"2-byte overlong NUL", "\xC0\x80", {-1, -1}},
    {"2-byte overlong U+7F", "\xC1\xBF", {-1, -1}},
    {"3-byte overlong /", "\xE0\x80\xAF", {-1, -1, -1}},
    {"3-byte overlong NUL", "\xE0\x80\x80", {-1, -1, -1}},
    {"3-byte overlong U+7FF", "\xE0\x9F\xBF", {-1, -1, -1}},
    {"4-byte overlong /", "\xF0\x80\x80\xAF", {-1, -1, -1, -1}},
    {"4-byte overlong NUL", "\xF0\x80\x80\x80", {-1, -1, -1, -1}},
    {"4-byte overlong U+FFFF", "\xF0\x8F\xBF\xBF", {-1, -1, -1, -1}},
    // Surrogates, and above U+10FFFF.
    {"first surrogate", "\xED\xA0\x80", {-1, -1, -1}},
    {"last surrogate", "\xED\xBF\xBF", {-1, -1, -1}},
    {"U+110000", "\xF4\x90\x80\x80", {-1, -1, -1, -1}},
    {"lead F5", "\xF5\x80\x80\x80", {-1, -1, -1, -1}},
    {"lead FF", "\xFF", {-1}},
    // Cut short, or broken by a byte that is no continuation.
    {"cut short", "\xE2\x95", {-1, -1}},
    {"broken by ASCII", "\xE2/\x94", {-1, '/', -1}},
    {"lone continuation", "\x80\xBF", {-1, -1}},
};

TEST(Utf8, WellFormedOnly) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decoded(c.bytes), c.code_points);
  }
}

// Host file names and keys read the same bytes the same way: an invalid
// byte is "?" in a name and the CP437 character it is at the keyboard,
// never the character an overlong form or a surrogate spells.
TEST(Utf8, HostNamesAndKeysAgree) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string name_want;
    std::string keys_want;
    std::size_t at = 0;
    for (const long code : c.code_points) {
      if (code < 0) {
        name_want += '?';
        keys_want += c.bytes[at++];
        continue;
      }
      const int cp437 = unicode_to_cp437(static_cast<char32_t>(code));
      name_want += cp437 < 0 ? '?' : static_cast<char>(cp437);
      if (cp437 >= 0) keys_want += static_cast<char>(cp437);
      at += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    }
    bool exact = true;
    EXPECT_EQ(utf8_to_cp437(c.bytes, &exact), name_want);
    EXPECT_EQ(exact, name_want.find('?') == std::string::npos);

    const auto keys = make_scripted_keys(c.bytes);
    std::string got;
    try {
      for (;;) got += static_cast<char>(keys->wait().code);
    } catch (const ToolError&) {
      // the end of the script
    }
    EXPECT_EQ(got, keys_want);
  }
}

// No byte sequence but the ASCII byte itself names a path separator or
// NUL: every lead byte with every second byte, and for the longer forms
// the continuation bytes that matter (the ends and the middle of the range).
TEST(Utf8, NoSequenceDecodesToASeparatorOrNul) {
  const unsigned char tails[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xAF, 0xBF, 0xC0};
  const auto check = [](const std::string& bytes) {
    bool exact = false;
    const std::string name = utf8_to_cp437(bytes, &exact);
    for (const char c : name) {
      ASSERT_TRUE(c != '/' && c != '\\' && c != '\0' && c != ':')
          << "a separator from bytes of length " << bytes.size() << " led by "
          << int(static_cast<unsigned char>(bytes[0])) << ", "
          << int(static_cast<unsigned char>(bytes[1]));
    }
  };
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int second = 0x80; second <= 0xFF; ++second) {
      std::string bytes{static_cast<char>(lead), static_cast<char>(second)};
      check(bytes);
      for (const unsigned char third : tails) {
        check(bytes + static_cast<char>(third));
        for (const unsigned char fourth : tails) {
          check(bytes + static_cast<char>(third) + static_cast<char>(fourth));
        }
      }
    }
  }
}

}  // namespace
}  // namespace survey
