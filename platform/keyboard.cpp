#include "platform/keyboard.h"

#include "platform/cp437.h"
#include "platform/tool_error.h"
#include "platform/utf8.h"

namespace survey {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kLongestSequence = 16;

Key extended(std::uint8_t scan) { return Key{0, scan}; }

// The number before the first ";" of a CSI sequence's parameters (1 when
// there is none).
int first_parameter(std::string_view parameters) {
  int value = 0;
  bool any = false;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    any = true;
    if (value > 1000) break;
  }
  return any ? value : 1;
}

// The keys the three terminals send as "ESC [ n ~" (xterm, tmux, the Linux
// console; 7 and 8 are Home and End of rxvt-style terminals).
std::optional<Key> tilde_key(int number) {
  using namespace keys;
  switch (number) {
    case 1:
    case 7:
      return extended(kScanHome);
    case 2:
      return extended(kScanInsert);
    case 3:
      return extended(kScanDelete);
    case 4:
    case 8:
      return extended(kScanEnd);
    case 5:
      return extended(kScanPageUp);
    case 6:
      return extended(kScanPageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return extended(static_cast<std::uint8_t>(kScanF1 + number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return extended(static_cast<std::uint8_t>(kScanF1 + 5 + number - 17));
    case 23:
      return extended(kScanF11);
    case 24:
      return extended(kScanF12);
    default:
      return std::nullopt;
  }
}

// The final letter of a CSI or SS3 sequence that names a key by itself.
std::optional<Key> letter_key(char final) {
  using namespace keys;
  switch (final) {
    case 'A':
      return extended(kScanUp);
    case 'B':
      return extended(kScanDown);
    case 'C':
      return extended(kScanRight);
    case 'D':
      return extended(kScanLeft);
    case 'H':
      return extended(kScanHome);
    case 'F':
      return extended(kScanEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return extended(static_cast<std::uint8_t>(kScanF1 + (final - 'P')));
    case 'Z':
      return extended(kScanBackTab);
    default:
      return std::nullopt;
  }
}

bool editing_code(int code) {
  return code == keys::kBackspace || code == keys::kTab || code == '\n' || code == keys::kEnter ||
         code == keys::kEscape;
}

}  // namespace

std::optional<std::uint8_t> KeyDecoder::take() {
  if (!given_back_.empty()) {
    std::uint8_t byte = given_back_.front();
    given_back_.pop_front();
    return byte;
  }
  return bytes_.next();
}

std::optional<std::uint8_t> KeyDecoder::take_follow() {
  if (!given_back_.empty()) return take();
  return bytes_.follow();
}

void KeyDecoder::give_back(std::string_view bytes) {
  given_back_.insert(given_back_.begin(), bytes.begin(), bytes.end());
}

std::optional<Key> KeyDecoder::poll() {
  while (!given_back_.empty() || bytes_.ready()) {
    Key key;
    switch (decode(key)) {
      case Outcome::key:
        return key;
      case Outcome::end:
        return std::nullopt;
      case Outcome::nothing:
        break;
    }
  }
  return std::nullopt;
}

Key KeyDecoder::wait() {
  for (;;) {
    Key key;
    switch (decode(key)) {
      case Outcome::key:
        return key;
      case Outcome::end:
        error_stop(err::kInputPastEnd, "the keys ran out: the input ended before the answer");
      case Outcome::nothing:
        break;
    }
  }
}

KeyDecoder::Outcome KeyDecoder::decode(Key& key) {
  std::optional<std::uint8_t> byte = take();
  if (!byte) return Outcome::end;
  const bool after_cr = after_cr_;
  after_cr_ = *byte == '\r';
  switch (*byte) {
    case '\n':
      // The LF of a CR LF pair: the CR was the Enter already.
      if (after_cr) return Outcome::nothing;
      [[fallthrough]];
    case '\r':
      key = Key{keys::kEnter};
      return Outcome::key;
    case 0x7F:
    case keys::kBackspace:
      key = Key{keys::kBackspace};
      return Outcome::key;
    case 0x00:
      key = extended(keys::kScanNul);
      return Outcome::key;
    case kEsc:
      return escape(key);
    default:
      if (*byte < 0x80) {
        key = Key{*byte};
        return Outcome::key;
      }
      return utf8(*byte, key);
  }
}

KeyDecoder::Outcome KeyDecoder::escape(Key& key) {
  key = Key{keys::kEscape};
  std::optional<std::uint8_t> next = take_follow();
  if (!next) return Outcome::key;
  if (*next == '[' || *next == 'O') return sequence(static_cast<char>(*next), key);
  give_back(std::string(1, static_cast<char>(*next)));
  return Outcome::key;
}

// The rest of "ESC [" (CSI) or "ESC O" (SS3): parameter bytes, then one
// final byte that names the key.
KeyDecoder::Outcome KeyDecoder::sequence(char introducer, Key& key) {
  const bool csi = introducer == '[';
  std::string parameters;
  for (;;) {
    std::optional<std::uint8_t> byte = take_follow();
    if (!byte) break;
    const char c = static_cast<char>(*byte);
    if (*byte < 0x40 || *byte > 0x7E) {
      // CSI parameters and intermediates, the modifier digits some terminals
      // put into SS3 (ESC O 5 A); any other byte breaks the sequence.
      parameters.push_back(c);
      const bool parameter =
          csi ? *byte >= 0x20 && *byte < 0x40 : (c >= '0' && c <= '9') || c == ';';
      if (parameter && parameters.size() <= kLongestSequence) continue;
      break;
    }
    if (csi && c == '[' && parameters.empty()) {
      // The Linux console sends F1-F5 as ESC [ [ A to ESC [ [ E.
      std::optional<std::uint8_t> letter = take_follow();
      if (letter && *letter >= 'A' && *letter <= 'E') {
        key = extended(static_cast<std::uint8_t>(keys::kScanF1 + (*letter - 'A')));
        return Outcome::key;
      }
      if (letter && *letter >= 0x40 && *letter <= 0x7E) return Outcome::nothing;
      parameters = "[";
      if (letter) parameters.push_back(static_cast<char>(*letter));
      break;
    }
    std::optional<Key> named;
    if (csi) {
      named = c == '~' ? tilde_key(first_parameter(parameters)) : letter_key(c);
    } else if (c == 'M') {
      named = Key{keys::kEnter};  // Enter of the keypad in application mode
    } else if (c != 'Z') {
      named = letter_key(c);
    }
    if (!named) return Outcome::nothing;
    key = *named;
    return Outcome::key;
  }
  // Unfinished or broken: Esc, and the bytes as keys of their own.
  give_back(introducer + parameters);
  key = Key{keys::kEscape};
  return Outcome::key;
}

KeyDecoder::Outcome KeyDecoder::utf8(std::uint8_t lead, Key& key) {
  Utf8Sequence sequence(lead);
  std::string taken;
  while (sequence.started() && !sequence.complete()) {
    std::optional<std::uint8_t> byte = take_follow();
    if (byte) taken.push_back(static_cast<char>(*byte));
    if (!byte || !sequence.add(*byte)) break;
  }
  if (!sequence.complete()) {
    // Not UTF-8: the byte is a CP437 character as it stands.
    give_back(taken);
    key = Key{lead};
    return Outcome::key;
  }
  const int code = unicode_to_cp437(sequence.code_point());
  if (code < 0 || editing_code(code)) return Outcome::nothing;
  key = Key{static_cast<std::uint8_t>(code)};
  return Outcome::key;
}

namespace {

// The bytes of a string, all there at once: nothing waits.
class StringBytes : public ByteSource {
 public:
  explicit StringBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<std::uint8_t> next() override {
    if (position_ == bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[position_++]);
  }
  std::optional<std::uint8_t> follow() override { return next(); }
  bool ready() override { return position_ < bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::string bytes) : bytes_(std::move(bytes)), decoder_(bytes_) {}
  std::optional<Key> poll() override { return decoder_.poll(); }
  Key wait() override { return decoder_.wait(); }

 private:
  StringBytes bytes_;
  KeyDecoder decoder_;
};

}  // namespace

std::unique_ptr<KeySource> make_scripted_keys(std::string bytes) {
  return std::make_unique<ScriptedKeys>(std::move(bytes));
}

}  // namespace survey
