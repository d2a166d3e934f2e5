#include "platform/utf8.h"

namespace survey {

Utf8Sequence::Utf8Sequence(std::uint8_t lead) {
  // The second byte's bounds shut out the overlong forms (E0 80-9F, F0
  // 80-8F), the surrogates (ED A0-BF) and what lies above U+10FFFF (F4 90-BF).
  if (lead >= 0xC2 && lead <= 0xDF) {
    remaining_ = 1;
    code_point_ = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    remaining_ = 2;
    code_point_ = lead & 0x0F;
    if (lead == 0xE0) low_ = 0xA0;
    if (lead == 0xED) high_ = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    remaining_ = 3;
    code_point_ = lead & 0x07;
    if (lead == 0xF0) low_ = 0x90;
    if (lead == 0xF4) high_ = 0x8F;
  }
}

bool Utf8Sequence::add(std::uint8_t byte) {
  if (remaining_ == 0 || byte < low_ || byte > high_) {
    remaining_ = 0;
    return false;
  }
  low_ = 0x80;
  high_ = 0xBF;
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  complete_ = --remaining_ == 0;
  return true;
}

std::optional<char32_t> decode_utf8_sequence(std::string_view text, std::size_t at,
                                             std::size_t& length) {
  Utf8Sequence sequence(static_cast<std::uint8_t>(text[at]));
  std::size_t next = at + 1;
  while (sequence.started() && !sequence.complete()) {
    if (next == text.size() || !sequence.add(static_cast<std::uint8_t>(text[next]))) break;
    ++next;
  }
  if (!sequence.complete()) return std::nullopt;
  length = next - at;
  return sequence.code_point();
}

}  // namespace survey
