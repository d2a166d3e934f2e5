#include "survey/import/codes.h"

#include <charconv>

#include "common/code_table.h"
#include "common/text_file.h"
#include "platform/cp437.h"
#include "platform/file_system.h"
#include "platform/tool_error.h"
#include "survey/import/field_text.h"
#include "survey/io/files.h"
#include "survey/io/linework.h"

namespace survey::companion {

const char* const kSuiteCodeRange =
    "a suite code is 0 to 199 (its last two digits pick the code tables' texts, a hundreds "
    "digit of 1 marks a special point)";

namespace {

constexpr long kRoCode = 10;

std::optional<long> whole_number_code(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The code whose PCOD.TXT item is entry i (0-based): ten groups of six,
// the group of tens digit t holding codes t0 to t5.
long code_of_entry(std::size_t entry) { return static_cast<long>(10 * (entry / 6) + entry % 6); }

void read_map(FileLayer& layer, const std::filesystem::path& path,
              std::map<std::string, long, std::less<>>& map) {
  FieldText text(layer, path);
  std::string_view line;
  while (text.next_line(line)) {
    if (is_blank(line)) continue;
    const auto comma = line.rfind(',');
    const std::optional<long> code =
        comma == std::string_view::npos ? std::nullopt : whole_number_code(line.substr(comma + 1));
    if (!code) {
      if (text.line_number() == 1) continue;  // a header line
      throw FileError(path.string() + " line " + std::to_string(text.line_number()) +
                      ": not \"field code,suite code\"");
    }
    if (!is_suite_code(*code))
      throw FileError(path.string() + " line " + std::to_string(text.line_number()) + ": " +
                      std::to_string(*code) + " is no code: " + kSuiteCodeRange);
    std::string_view field = trim(line.substr(0, comma));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
      field = field.substr(1, field.size() - 2);
    map[std::string(field)] = *code;
  }
}

}  // namespace

std::string folded_code(const std::string& text) {
  std::string folded;
  for (const char c : text)
    if (c != ' ' && c != '\t') folded += static_cast<char>(ascii_upper(c));
  return folded;
}

CodeMap::CodeMap(FileLayer& layer, const std::optional<std::filesystem::path>& map,
                 const std::filesystem::path& tables, std::optional<long> unmapped)
    : unmapped_code_(unmapped) {
  if (map) read_map(layer, *map, map_);
  const std::filesystem::path pcod =
      find_in_folder(layer.system, tables, std::string(kPointCodeTableName));
  FileStatus status;
  if (layer.system.status(pcod, status) != 0 || status.kind != FileKind::regular) return;
  try {
    TextFile file = TextFile::open_path(pcod, TextFile::Mode::input, layer.system);
    const CodeTable table = read_code_table(file);
    for (std::size_t i = 0; i < table.size(); ++i) {
      const std::string folded = folded_code(table[i]);
      if (!folded.empty()) descriptions_.try_emplace(folded, code_of_entry(i));
    }
  } catch (const ToolError& e) {
    file_fault(e.number(), pcod, layer.system);
  }
}

std::optional<long> CodeMap::suite_code(const std::string& field_code) {
  if (const auto found = cache_.find(field_code); found != cache_.end()) return found->second;
  std::optional<long> code;
  if (const auto mapped = map_.find(field_code); mapped != map_.end()) {
    code = mapped->second;
  } else if (trim(field_code).empty()) {
    code = 0;
  } else if (const auto number = whole_number_code(field_code);
             number && *number != kRoCode && is_suite_code(*number)) {
    code = number;
  } else if (const auto described = descriptions_.find(folded_code(field_code));
             described != descriptions_.end() && !number) {
    code = described->second;
  }
  if (code == kRoCode) code.reset();
  if (!code) {
    ++unmapped_[field_code];
    if (!unmapped_code_) return std::nullopt;
    return unmapped_code_;
  }
  cache_.emplace(field_code, *code);
  return code;
}

}  // namespace survey::companion
