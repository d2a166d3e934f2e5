// Keys as the tools see them: an ordinary key is one character code; a
// function or cursor key is code 0 followed by its PC scan code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace survey {

struct Key {
  std::uint8_t code = 0;  // character code; 0 for an extended key
  std::uint8_t scan = 0;  // scan code of an extended key, else 0
  bool extended() const { return code == 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

namespace keys {
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kTab = 9;
// Scan codes of the extended keys.
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanPageUp = 0x49;
constexpr std::uint8_t kScanPageDown = 0x51;
constexpr std::uint8_t kScanInsert = 0x52;
constexpr std::uint8_t kScanDelete = 0x53;
constexpr std::uint8_t kScanF1 = 0x3B;  // F1..F10 are 0x3B..0x44
constexpr std::uint8_t kScanF11 = 0x85;
constexpr std::uint8_t kScanF12 = 0x86;
}  // namespace keys

// Where keys come from: the terminal, a byte stream (pipe or file), or a
// script in a test.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Returns at once: the next key when one is waiting, else nothing.
  virtual std::optional<Key> poll() = 0;
  // Waits for the next key. End of input while a key is needed throws
  // ToolError 62.
  virtual Key wait() = 0;
};

// Keys decoded from a byte string, as stream mode decodes standard input:
// LF is Enter (13), CR LF one Enter, escape sequences of cursor and function
// keys become extended keys, UTF-8 sequences become their CP437 code. Tests
// use it to script a dialogue.
std::unique_ptr<KeySource> make_scripted_keys(std::string bytes);

}  // namespace survey
