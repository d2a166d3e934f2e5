// Keys as the tools see them: an ordinary key is one character code; a
// function or cursor key is code 0 followed by its PC scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
constexpr std::uint8_t kScanBackTab = 0x0F;  // Shift-Tab
constexpr std::uint8_t kScanNul = 0x03;      // Ctrl-@ (a NUL byte)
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
// End of input here throws ToolError 62 as soon as a key is waited for.
std::unique_ptr<KeySource> make_scripted_keys(std::string bytes);

// The bytes behind a key decoder: a terminal, a pipe, a string.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, waiting as long as it takes; nothing at end of input.
  virtual std::optional<std::uint8_t> next() = 0;
  // The next byte of a key already begun (an escape sequence, a UTF-8
  // character). A terminal sends the bytes of one key together, so it waits
  // only briefly: nothing then means the key had no more bytes (Esc alone).
  // A stream waits as `next` does.
  virtual std::optional<std::uint8_t> follow() = 0;
  // True when a byte (or the end of input) can be read without waiting.
  virtual bool ready() = 0;
};

// The one decoder of key bytes, for the terminal, a stream and a script:
// - an ordinary byte is one key; LF, CR and CR LF are one Enter (13);
//   DEL (0x7F) and BS are Backspace (8); a NUL byte is Ctrl-@ (0, 3);
// - ESC starts an escape sequence when "[" or "O" follows: the CSI and SS3
//   sequences of xterm, tmux and the Linux console for the cursor keys, Home,
//   End, PgUp, PgDn, Insert, Delete, F1-F12 and Shift-Tab become code 0 and
//   the PC scan code (modifiers are ignored); any other complete sequence is
//   dropped; ESC with nothing after it, or followed by another byte, is Esc
//   (27) and the byte is a key of its own; an unfinished sequence gives Esc
//   and its bytes as keys;
// - a UTF-8 character becomes its CP437 code, and is dropped when CP437 has
//   none or when its code is one of the editing keys (Backspace, Tab, LF,
//   Enter, Esc: a pasted glyph must not edit the line); a byte that is not
//   part of well-formed UTF-8 is taken as the CP437 code it is.
class KeyDecoder : public KeySource {
 public:
  explicit KeyDecoder(ByteSource& bytes) : bytes_(bytes) {}
  std::optional<Key> poll() override;
  Key wait() override;

 private:
  enum class Outcome { key, nothing, end };
  Outcome decode(Key& key);
  Outcome escape(Key& key);
  Outcome sequence(char introducer, Key& key);
  Outcome utf8(std::uint8_t lead, Key& key);
  std::optional<std::uint8_t> take();
  std::optional<std::uint8_t> take_follow();
  void give_back(std::string_view bytes);

  ByteSource& bytes_;
  std::deque<std::uint8_t> given_back_;
  bool after_cr_ = false;
};

}  // namespace survey
