// Code page 437: glyph table, reverse lookup and upper-casing.
#include "platform/cp437.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/byte_words.h"
#include "platform/utf8.h"

namespace survey {
namespace {

// The glyph of every byte. 0x00 is a blank; the control range and 0x7F show
// the graphic glyphs the PC display draws for them.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    // 0x50
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    // 0x60
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    // 0x70
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// Code points that stand for the same glyph as a table entry: the Greek
// letters the PC font shares with 0xE1 (sharp s / beta), 0xE6 (micro / mu)
// and 0xEA (Omega / ohm sign).
struct Alias {
  char32_t code_point;
  std::uint8_t byte;
};
constexpr Alias kAliases[] = {{0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}};

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) { return kGlyphs[byte]; }

int unicode_to_cp437(char32_t code_point) {
  // Plain ASCII, the control codes (keys and files carry them as codes) and
  // DEL are their own bytes.
  if (code_point <= 0x7F) return static_cast<int>(code_point);
  for (int byte = 1; byte < 256; ++byte) {
    if (kGlyphs[static_cast<std::size_t>(byte)] == code_point) return byte;
  }
  for (const Alias& alias : kAliases) {
    if (alias.code_point == code_point) return alias.byte;
  }
  return -1;
}

namespace {

// Sixteen bytes looked at at once (one vector register where the machine
// has them), and the marks of a comparison of them (-1 or 0 in each byte).
using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Marks16 = signed char __attribute__((vector_size(16)));

Bytes16 load16(const char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The bytes of a block that are printable ASCII (0x20 to 0x7E) marked. A
// byte b is printable when b - 0x20, without sign, is below 0x5F, that is
// when b + 0x60 (b - 0x20 with its top bit turned over) is below 0xDF as a
// signed byte: one addition and one signed comparison.
Marks16 printable_marks16(Bytes16 v) {
  return static_cast<signed char>(0xDF) > std::bit_cast<Marks16>(static_cast<Bytes16>(v + 0x60));
}

bool all_marked16(Marks16 marks) {
#if defined(__SSE2__)
  return _mm_movemask_epi8(reinterpret_cast<__m128i>(marks)) == 0xFFFF;
#else
  std::uint64_t halves[2];
  std::memcpy(halves, &marks, sizeof halves);
  return (halves[0] & halves[1]) == ~std::uint64_t{0};
#endif
}

bool printable16(const char* p) { return all_marked16(printable_marks16(load16(p))); }

bool printable8(std::uint64_t word) {
  return !has_byte_below(word, 0x20) && !has_byte_from(word, 0x7F);
}

// Whether a text of 4 to 15 bytes is all printable ASCII, from the two
// words of eight (or four) that begin and end it.
bool short_text_printable(const char* p, std::size_t size) {
  if (size >= 8) return printable8(byte_word(p)) && printable8(byte_word(p + size - 8));
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::memcpy(&first, p, sizeof first);
  std::memcpy(&last, p + size - 4, sizeof last);
  return printable8(first | static_cast<std::uint64_t>(last) << 32);
}

// How many bytes at the start of the text are printable ASCII, its own
// glyph, most of any listing. Sixteen bytes at a time while none lies
// outside it, the last of a text of sixteen or more as the sixteen that end
// it; a shorter text as the two words of eight (or four) that begin and end
// it; byte by byte only from the block that holds another byte.
std::size_t printable_prefix(std::string_view text) {
  const char* p = text.data();
  const std::size_t size = text.size();
  std::size_t plain = 0;
  if (size >= 16) {
    while (size - plain >= 16 && printable16(p + plain)) plain += 16;
    if (plain == size || (size - plain < 16 && printable16(p + size - 16))) return size;
  } else if (size >= 4) {
    if (short_text_printable(p, size)) return size;
  }
  while (plain < size && p[plain] >= 0x20 && p[plain] < 0x7F) ++plain;
  return plain;
}

// The UTF-8 of one byte's glyph at `out` (one to three bytes); the end.
char* put_glyph(char* out, char byte) {
  const char32_t u = kGlyphs[static_cast<std::uint8_t>(byte)];
  if (u < 0x80) {
    *out = static_cast<char>(u);
    return out + 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return out + 2;
  }
  // Every glyph of the table lies in the Basic Multilingual Plane.
  out[0] = static_cast<char>(0xE0 | (u >> 12));
  out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (u & 0x3F));
  return out + 3;
}

// The text with its bytes other than printable ASCII as their glyphs' UTF-8
// (a function of its own, so that the path of an all-printable text saves no
// registers).
[[gnu::noinline]] char* put_text_with_glyphs(std::string_view cp437, char* out) {
  while (!cp437.empty()) {
    const std::size_t plain = printable_prefix(cp437);
    std::memcpy(out, cp437.data(), plain);
    out += plain;
    cp437.remove_prefix(plain);
    if (cp437.empty()) break;
    out = put_glyph(out, cp437.front());
    cp437.remove_prefix(1);
  }
  return out;
}

}  // namespace

void append_cp437_as_utf8(std::string& utf8, std::string_view cp437) {
  while (!cp437.empty()) {
    const std::size_t plain = printable_prefix(cp437);
    utf8.append(cp437.data(), plain);
    cp437.remove_prefix(plain);
    if (cp437.empty()) return;
    char bytes[3];
    utf8.append(bytes, static_cast<std::size_t>(put_glyph(bytes, cp437.front()) - bytes));
    cp437.remove_prefix(1);
  }
}

bool printable_ascii(std::string_view cp437) { return printable_prefix(cp437) == cp437.size(); }

char* put_cp437_as_utf8(std::string_view cp437, char* out) {
  const std::size_t size = cp437.size();
  const char* p = cp437.data();
  if (size >= 16) {
    // A text that is all printable ASCII (nearly every line) goes over as
    // it stands, sixteen bytes at a time, the last as the sixteen that end
    // it; the blocks are copied as they are looked at and checked once at
    // the end. A text that holds another byte is made again below.
    Marks16 marks = ~Marks16{};
    std::size_t at = 0;
    for (; size - at >= 16; at += 16) {
      const Bytes16 v = load16(p + at);
      marks &= printable_marks16(v);
      std::memcpy(out + at, &v, sizeof v);
    }
    if (at != size) {
      const Bytes16 v = load16(p + size - 16);
      marks &= printable_marks16(v);
      std::memcpy(out + size - 16, &v, sizeof v);
    }
    if (all_marked16(marks)) return out + size;
  } else if (size >= 4 && short_text_printable(p, size)) {
    // A short text (a running number, most often) the same way.
    if (size >= 8) {
      copy_both_ends<8>(out, p, size);
    } else {
      copy_both_ends<4>(out, p, size);
    }
    return out + size;
  }
  return put_text_with_glyphs(cp437, out);
}

std::string cp437_to_utf8(std::string_view cp437) {
  std::string utf8;
  append_cp437_as_utf8(utf8, cp437);
  return utf8;
}

std::uint8_t cp437_upper(std::uint8_t byte) {
  if (byte < 0x80) return static_cast<std::uint8_t>(ascii_upper(static_cast<char>(byte)));
  // The accented letters that have a capital in CP437: a, o and u with
  // diaeresis, e acute, n tilde, a ring, c cedilla.
  constexpr std::uint8_t kPairs[][2] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},
                                        {0xA4, 0xA5}, {0x86, 0x8F}, {0x87, 0x80}};
  for (const auto& pair : kPairs) {
    if (pair[0] == byte) return pair[1];
  }
  return byte;
}

std::string utf8_to_cp437(std::string_view utf8, bool* exact) {
  std::string out;
  bool all = true;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 1;
    int byte = -1;
    if (lead < 0x80) {
      byte = lead;
    } else if (const std::optional<char32_t> code = decode_utf8_sequence(utf8, i, length)) {
      byte = unicode_to_cp437(*code);
    }
    if (byte < 0) all = false;
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += length;
  }
  if (exact != nullptr) *exact = all;
  return out;
}

}  // namespace survey
