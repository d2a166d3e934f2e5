// Text helpers over CP437 byte strings, positions from 1. A start before
// position 1 or a negative count is error 5, as a value outside what the
// operation accepts; a start past the end simply finds nothing.
#include "common/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/tool_error.h"

namespace survey {
namespace {

void require_position(int start) {
  if (start < 1) error_stop(err::kIllegalFunctionCall);
}

void require_count(int count) {
  if (count < 0) error_stop(err::kIllegalFunctionCall);
}

}  // namespace

int text_position(std::string_view text, std::string_view needle, int start) {
  require_position(start);
  if (text.empty() || static_cast<std::size_t>(start) > text.size()) return 0;
  if (needle.empty()) return start;
  const std::size_t at = text.find(needle, static_cast<std::size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string text_mid(std::string_view text, int start) {
  require_position(start);
  if (static_cast<std::size_t>(start) > text.size()) return {};
  return std::string(text.substr(static_cast<std::size_t>(start - 1)));
}

std::string text_mid(std::string_view text, int start, int count) {
  require_position(start);
  require_count(count);
  if (static_cast<std::size_t>(start) > text.size()) return {};
  return std::string(
      text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

std::string text_left(std::string_view text, int count) {
  require_count(count);
  return std::string(text.substr(0, static_cast<std::size_t>(count)));
}

std::string text_right(std::string_view text, int count) {
  require_count(count);
  const std::size_t n = static_cast<std::size_t>(count);
  return std::string(n >= text.size() ? text : text.substr(text.size() - n));
}

std::string upper_case(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(cp437_upper(static_cast<std::uint8_t>(c)));
  return upper;
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string cell(text.substr(0, width));
  cell.resize(width, ' ');
  return cell;
}

std::string without_extension(std::string_view typed, std::string_view extension) {
  if (typed.size() > extension.size() &&
      upper_case(typed.substr(typed.size() - extension.size())) == upper_case(extension))
    typed.remove_suffix(extension.size());
  return std::string(typed);
}

long long whole_number(double value) {
  // Beyond this no count or index makes sense, and the conversion would be
  // undefined; NaN fails the comparison as well.
  constexpr double kLimit = 9.2e18;
  if (!(std::fabs(value) < kLimit)) error_stop(err::kIllegalFunctionCall);
  return static_cast<long long>(std::nearbyint(value));
}

std::vector<std::string> break_at_blanks(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  while (text.size() > width && width > 0) {
    std::size_t cut = text.rfind(' ', width - 1);
    if (cut == std::string_view::npos) cut = text.find(' ', width);
    if (cut == std::string_view::npos) break;
    lines.emplace_back(text.substr(0, cut + 1));
    text.remove_prefix(cut + 1);
  }
  lines.emplace_back(text);
  return lines;
}

std::string ascii_upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string ascii_lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string trim_right_blanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

void append_shortest_text(std::string& out, double value) {
  char text[32];  // the longest shortest form of a double has 24 characters
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

std::string shortest_text(double value) {
  std::string text;
  append_shortest_text(text, value);
  return text;
}

std::string fixed_text(double value, int decimals) {
  char text[352];  // the largest double has 309 digits before the point
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string counted(std::size_t count, std::string_view singular) {
  return std::to_string(count) + " " + std::string(singular) + (count == 1 ? "" : "s");
}

}  // namespace survey
