#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tool_error.h"

namespace survey {
namespace {

using namespace keys;

Key ext(std::uint8_t scan) { return Key{0, scan}; }
Key ch(std::uint8_t code) { return Key{code}; }

std::string describe(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& k : keys)
    out += " (" + std::to_string(k.code) + "," + std::to_string(k.scan) + ")";
  return out;
}

// Bytes that arrive in bursts, as from a terminal: the bytes of one burst
// follow each other at once, and `follow` finds nothing past the end of a
// burst (the short wait after Esc ran out).
class BurstBytes : public ByteSource {
 public:
  explicit BurstBytes(std::vector<std::string> bursts) : bursts_(std::move(bursts)) {}
  std::optional<std::uint8_t> next() override {
    while (burst_ < bursts_.size() && position_ == bursts_[burst_].size()) {
      ++burst_;
      position_ = 0;
    }
    return follow();
  }
  std::optional<std::uint8_t> follow() override {
    if (burst_ >= bursts_.size() || position_ == bursts_[burst_].size()) return std::nullopt;
    return static_cast<std::uint8_t>(bursts_[burst_][position_++]);
  }
  bool ready() override { return burst_ < bursts_.size(); }

 private:
  std::vector<std::string> bursts_;
  std::size_t burst_ = 0;
  std::size_t position_ = 0;
};

std::vector<Key> all_keys(KeySource& source) {
  std::vector<Key> out;
  for (;;) {
    try {
      out.push_back(source.wait());
    } catch (const ToolError& e) {
      EXPECT_EQ(e.number(), err::kInputPastEnd);
      return out;
    }
  }
}

struct Case {
  const char* bytes;
  std::vector<Key> keys;
};

const Case kStreamCases[] = {
    {"aZ~ 1", {ch('a'), ch('Z'), ch('~'), ch(' '), ch('1')}},
    // Enter in every form: LF, CR, CR LF; LF CR is two.
    {"a\nb\rc\r\nd\n\r",
     {ch('a'), ch(13), ch('b'), ch(13), ch('c'), ch(13), ch('d'), ch(13), ch(13)}},
    {"\r\n\r\n", {ch(13), ch(13)}},
    {"\x7f\x08\t", {ch(8), ch(8), ch(9)}},
    // Cursor keys, xterm normal and application mode, with modifiers.
    {"\x1b[A\x1b[B\x1b[C\x1b[D", {ext(kScanUp), ext(kScanDown), ext(kScanRight), ext(kScanLeft)}},
    {"\x1bOA\x1bOD\x1b[1;5C\x1bO5B",
     {ext(kScanUp), ext(kScanLeft), ext(kScanRight), ext(kScanDown)}},
    // Home and End: xterm, application mode, tmux and the Linux console, rxvt.
    {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     {ext(kScanHome), ext(kScanEnd), ext(kScanHome), ext(kScanEnd), ext(kScanHome), ext(kScanEnd),
      ext(kScanHome), ext(kScanEnd)}},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;2~",
     {ext(kScanInsert), ext(kScanDelete), ext(kScanPageUp), ext(kScanPageDown), ext(kScanDelete)}},
    // F1-F4 of xterm (SS3 and with a modifier) and of the Linux console.
    {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[1;2P",
     {ext(kScanF1), ext(kScanF1 + 1), ext(kScanF1 + 2), ext(kScanF1 + 3), ext(kScanF1)}},
    {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {ext(kScanF1), ext(kScanF1 + 1), ext(kScanF1 + 2), ext(kScanF1 + 3), ext(kScanF1 + 4)}},
    {"\x1b[11~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {ext(kScanF1), ext(kScanF1 + 4), ext(kScanF1 + 5), ext(kScanF1 + 6), ext(kScanF1 + 7),
      ext(kScanF1 + 8), ext(kScanF1 + 9), ext(kScanF11), ext(kScanF12)}},
    {"\x1b[Z", {ext(kScanBackTab)}},
    // Unknown but complete sequences are dropped; the keys around them stay.
    {"a\x1b[99~b\x1b[<0;3;4Mc\x1bOxd\x1b[[Ze", {ch('a'), ch('b'), ch('c'), ch('d'), ch('e')}},
    // Esc alone: at the end, before a byte that starts no sequence, twice.
    {"\x1b", {ch(27)}},
    {"\x1bx", {ch(27), ch('x')}},
    {"\x1b\x1b[A", {ch(27), ext(kScanUp)}},
    {"\x1b\r\n", {ch(27), ch(13)}},
    // Unfinished or broken sequences: Esc, then their bytes as keys.
    {"\x1b[", {ch(27), ch('[')}},
    {"\x1b[12", {ch(27), ch('['), ch('1'), ch('2')}},
    {"\x1bO", {ch(27), ch('O')}},
    {"\x1b[1\rx", {ch(27), ch('['), ch('1'), ch(13), ch('x')}},
    // UTF-8 to CP437; none there: dropped; an editing key's glyph: dropped.
    {"\xc3\xbc\xc3\x9f\xe2\x95\x94\xe2\x98\xba", {ch(0x81), ch(0xE1), ch(0xC9), ch(0x01)}},
    {"a\xe2\x82\xac\xf0\x9f\x98\x80"
     "b",
     {ch('a'), ch('b')}},
    {"\xe2\x99\xaa\xe2\x86\x90\xe2\x97\x98x", {ch('x')}},  // ♪ ← ◘ are Enter, Esc, Backspace
    // Bytes that are not UTF-8 are CP437 characters as they stand.
    {"\x81\x82\xc3x\xe2\x95", {ch(0x81), ch(0x82), ch(0xC3), ch('x'), ch(0xE2), ch(0x95)}},
    {"\xc0\xaf\xed\xa0\x80", {ch(0xC0), ch(0xAF), ch(0xED), ch(0xA0), ch(0x80)}},
};

TEST(KeyDecoder, StreamBytesToKeys) {
  for (const Case& c : kStreamCases) {
    auto source = make_scripted_keys(c.bytes);
    const std::vector<Key> got = all_keys(*source);
    EXPECT_EQ(got, c.keys) << "bytes \"" << c.bytes << "\" gave" << describe(got);
  }
  // A NUL byte is the PC's Ctrl-@: code 0 with scan code 3.
  auto nul = make_scripted_keys(std::string("\0a", 2));
  EXPECT_EQ(all_keys(*nul), (std::vector<Key>{ext(kScanNul), ch('a')}));
}

TEST(KeyDecoder, TerminalTellsEscAloneByThePauseAfterIt) {
  struct TimedCase {
    std::vector<std::string> bursts;
    std::vector<Key> keys;
  };
  const TimedCase cases[] = {
      {{"\x1b[A"}, {ext(kScanUp)}},
      {{"\x1b", "[A"}, {ch(27), ch('['), ch('A')}},  // Esc, then [ and A typed later
      {{"\x1b[", "A"}, {ch(27), ch('['), ch('A')}},
      {{"\x1b", "\x1b", "x"}, {ch(27), ch(27), ch('x')}},
      {{"\xc3", "\xbc"}, {ch(0xC3), ch(0xBC)}},
      {{"\r", "\n"}, {ch(13)}},  // the LF of CR LF, however late
  };
  for (const TimedCase& c : cases) {
    BurstBytes bytes(c.bursts);
    KeyDecoder decoder(bytes);
    const std::vector<Key> got = all_keys(decoder);
    EXPECT_EQ(got, c.keys) << "first burst \"" << c.bursts[0] << "\" gave" << describe(got);
  }
}

TEST(KeyDecoder, PollReturnsAtOnceAndEndsQuietly) {
  auto source = make_scripted_keys("\x1b[Bq");
  EXPECT_EQ(source->poll(), ext(kScanDown));
  EXPECT_EQ(source->poll(), ch('q'));
  EXPECT_EQ(source->poll(), std::nullopt);
  EXPECT_THROW(source->wait(), ToolError);
  // A dropped sequence is not a key: poll looks past it.
  auto dropped = make_scripted_keys("\x1b[99~");
  EXPECT_EQ(dropped->poll(), std::nullopt);
}

}  // namespace
}  // namespace survey
