#include "survey/plot/options.h"

#include "platform/cp437.h"
#include "platform/utf8.h"
#include "survey/io/files.h"

namespace survey::companion {

namespace {

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string host_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t length = 0;
    if (!decode_utf8_sequence(text, at, length)) return cp437_to_utf8(text);
    at += length;
  }
  return std::string(text);
}

TitleFields parse_title_text(std::string_view whole, const std::string& name) {
  TitleFields fields;
  const std::string text = host_utf8(whole.substr(whole.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
  std::size_t at = 0;
  for (int number = 1; at < text.size(); ++number) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string trimmed = trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const auto equals = trimmed.find('=');
    const std::string key = equals == std::string::npos ? trimmed : trim(trimmed.substr(0, equals));
    std::string* field = key == "OFFICE"     ? &fields.office
                         : key == "SURVEYOR" ? &fields.surveyor
                         : key == "CLIENT"   ? &fields.client
                         : key == "PROJECT"  ? &fields.project
                                             : nullptr;
    if (equals == std::string::npos || field == nullptr)
      throw UsageError(name + " line " + std::to_string(number) +
                       ": a line is OFFICE=, SURVEYOR=, CLIENT= or PROJECT= and its text, not \"" +
                       trimmed + "\"");
    *field = trim(trimmed.substr(equals + 1));
  }
  return fields;
}

}  // namespace survey::companion
