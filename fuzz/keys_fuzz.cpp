// Fuzz target: the key decoder over any bytes, and the line editor on the
// keys they give.
// - Input bytes are read as a pipe or a terminal would deliver them: the
//   first byte chooses, for each call, whether the tool polls or waits, the
//   second where the terminal pauses between bursts of bytes. Every key is an ordinary code (never
//   LF or DEL, which become Enter and Backspace) or code 0 with a scan code the tools know; each
//   key takes at least one byte; the end of input while waiting is error 62
//   and nothing else.
// - prompt_line on the same keys gives answers of at most 255 characters
//   until the keys run out (error 62), and the screen keeps its 25 rows.
#include <cstdint>
#include <set>
#include <string>

#include "common/tool_frame.h"
#include "fuzz/fuzz_support.h"
#include "platform/keyboard.h"
#include "tests/support/test_tool.h"

namespace {

using survey::fuzzing::require;

// The bytes as a pipe delivers them (`pauses` 0), or as a terminal does:
// in bursts, with a pause before each byte whose bit in `pauses` (cycling
// over 8 positions) is set. In a pause no byte is ready, and a key begun
// before it has no more bytes; waiting, or polling again, ends the pause.
class Bytes final : public survey::ByteSource {
 public:
  Bytes(std::string_view bytes, std::uint8_t pauses) : bytes_(bytes), pauses_(pauses) {}
  std::optional<std::uint8_t> next() override {
    paused_ = false;
    if (pos_ == bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::optional<std::uint8_t> follow() override {
    if (in_pause()) return std::nullopt;
    return next();
  }
  bool ready() override {
    const bool pause = in_pause();
    paused_ = false;
    return !pause;
  }
  std::size_t taken() const { return pos_; }

 private:
  bool in_pause() {
    if (pos_ != pause_checked_) {
      pause_checked_ = pos_;
      paused_ = pos_ < bytes_.size() && (pauses_ >> (pos_ % 8) & 1) != 0;
    }
    return paused_;
  }

  std::string_view bytes_;
  std::uint8_t pauses_;
  std::size_t pos_ = 0;
  std::size_t pause_checked_ = static_cast<std::size_t>(-1);
  bool paused_ = false;
};

const std::set<std::uint8_t>& known_scan_codes() {
  using namespace survey::keys;
  static const std::set<std::uint8_t> codes = [] {
    std::set<std::uint8_t> s{kScanUp,  kScanDown,   kScanLeft,     kScanRight,  kScanHome,
                             kScanEnd, kScanPageUp, kScanPageDown, kScanInsert, kScanDelete,
                             kScanF11, kScanF12,    kScanBackTab,  kScanNul};
    for (std::uint8_t f = kScanF1; f < kScanF1 + 10; ++f) s.insert(f);
    return s;
  }();
  return codes;
}

void check_decoder(std::string_view input) {
  if (input.size() < 2) return;
  const std::uint8_t pattern = static_cast<std::uint8_t>(input[0]);
  Bytes bytes(input.substr(2), static_cast<std::uint8_t>(input[1]));
  survey::KeyDecoder decoder(bytes);
  std::size_t keys = 0;
  for (int call = 0;; ++call) {
    std::optional<survey::Key> key;
    if (pattern >> (call % 8) & 1) {
      key = decoder.poll();
      if (!key && bytes.taken() == input.size() - 2) break;
    } else {
      const int error = survey::fuzzing::run_allowing([&] { key = decoder.wait(); },
                                                      {survey::err::kInputPastEnd});
      if (error != 0) break;
    }
    if (!key) continue;
    require(++keys <= bytes.taken(), "more keys than bytes");
    if (key->extended()) {
      require(known_scan_codes().count(key->scan) == 1,
              "unknown scan code " + std::to_string(key->scan));
    } else {
      require(key->code != '\n' && key->code != 0x7F, "LF or DEL passed through as a key");
      require(key->scan == 0, "an ordinary key with a scan code");
    }
    require(call < 4 * static_cast<int>(input.size()) + 16, "the decoder stopped consuming bytes");
  }
}

void check_line_editor(std::string_view input) {
  survey::testing::TestTool t{std::string(input)};
  survey::fuzzing::run_allowing(
      [&] {
        for (;;) {
          const std::string answer = survey::prompt_line(t.tool(), "Name=");
          require(answer.size() <= 255, "an answer longer than 255 characters");
        }
      },
      {survey::err::kInputPastEnd});
  for (int row = 1; row <= 25; ++row) require(t.row(row).size() <= 80, "a row wider than 80");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_decoder(input);
  check_line_editor(input);
  return 0;
}
