#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "common/record_fields.h"

namespace survey::fuzzing {

void require(bool holds, std::string_view what) {
  if (holds) return;
  std::cerr << "property broken: " << what << std::endl;
  std::abort();
}

std::string shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::vector<std::string> split_sections(std::string_view data, std::size_t count) {
  std::vector<std::string> sections;
  while (sections.size() + 1 < count) {
    const std::size_t mark = data.find(kSectionMark);
    if (mark == std::string_view::npos) break;
    sections.emplace_back(data.substr(0, mark));
    data.remove_prefix(mark + kSectionMark.size());
  }
  sections.emplace_back(data);
  sections.resize(count);
  return sections;
}

int run_allowing(const std::function<void()>& work, std::initializer_list<int> allowed) {
  try {
    work();
  } catch (const ToolError& e) {
    const bool expected = std::find(allowed.begin(), allowed.end(), e.number()) != allowed.end();
    require(expected, "unexpected error stop " + std::to_string(e.number()) + " from " +
                          e.where().file_name() + ":" + std::to_string(e.location()));
    return e.number();
  }
  return 0;
}

std::vector<std::string> text_lines(std::string_view data) {
  constexpr char kCr = '\r', kLf = '\n', kDataEnd = 0x1A;
  constexpr std::size_t kMaxLine = 255;
  data = data.substr(0, data.find(kDataEnd));
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::string line;
    while (pos < data.size() && line.size() < kMaxLine) {
      const char c = data[pos++];
      if (c == kCr) {
        while (pos < data.size() && data[pos] == kLf) ++pos;
        break;
      }
      if (c == kLf) break;
      line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

bool grew_by_end_of_data_line(std::string_view before, std::string_view after,
                              std::string_view line) {
  if (after.substr(0, before.size()) != before) return false;
  const std::string_view tail = after.substr(before.size());
  const std::string ended = std::string(line) + "\r\n";
  return tail == ended || tail == "\r\n" + ended;
}

std::string code_table_text(std::string_view prefix) {
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += std::string(prefix) + std::to_string(i) + (i < 59 ? "," : "\r\n");
  return text;
}

std::string_view whole_records(std::string_view bytes, std::size_t length) {
  return bytes.substr(0, bytes.size() / length * length);
}

double double_at(std::string_view data, std::size_t offset) {
  if (offset >= data.size()) return 0;
  return bytes_to_double(data.substr(offset, 8));
}

}  // namespace survey::fuzzing
