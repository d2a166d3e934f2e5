// Which format a field file is, from its first bytes: the records each
// format begins its lines with; the extension decides only when the
// content does not.
#include <algorithm>
#include <cctype>

#include "platform/cp437.h"
#include "survey/import/field_text.h"
#include "survey/import/importer.h"
#include "survey/io/errors.h"

namespace survey::companion {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A GSI word: two digits of word index, four of information, a sign.
bool is_gsi_word(std::string_view line) {
  if (!line.empty() && line.front() == '*') line.remove_prefix(1);
  return line.size() >= 8 && is_digit(line[0]) && is_digit(line[1]) &&
         (line[6] == '+' || line[6] == '-');
}

bool starts_record(std::string_view line, std::initializer_list<std::string_view> types) {
  return std::any_of(types.begin(), types.end(), [&](std::string_view type) {
    return line.size() > type.size() && line.starts_with(type) && line[type.size()] == ',';
  });
}

std::string lower_extension(const std::filesystem::path& name) {
  std::string extension = name.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

FieldFormat detect_format(const std::string& start, const std::filesystem::path& name) {
  std::string_view text = start;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.find("<LandXML") != std::string_view::npos) return FieldFormat::landxml;
  int gsi = 0, rw5 = 0, sdr = 0, nikon = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(at, end - at));
    at = end + 1;
    // A line of control characters (the SDR33 download's start byte).
    while (!line.empty() && static_cast<unsigned char>(line.front()) < 0x20) line.remove_prefix(1);
    if (line.empty()) continue;
    if (line.starts_with("00NMSDR") ||
        (line.size() >= 4 && is_digit(line[0]) && is_digit(line[1]) &&
         std::isupper(static_cast<unsigned char>(line[2])) &&
         std::isupper(static_cast<unsigned char>(line[3])) &&
         line.find(',') == std::string_view::npos))
      ++sdr;
    if (line.starts_with("CO,Nikon RAW")) nikon += 10;
    if (starts_record(line, {"CO", "MP", "MC", "ST", "F1", "F2", "SO", "CP", "KI"})) ++nikon;
    if (line.starts_with("--") ||
        starts_record(line, {"JB", "MO", "OC", "BK", "LS", "TR", "BD", "BR", "FD", "FR", "SP"}))
      ++rw5;
    if (line.starts_with("SS,OP")) ++rw5;
    if (is_gsi_word(line)) gsi += 2;
  }
  const int best = std::max({gsi, rw5, sdr, nikon});
  const std::string extension = lower_extension(name);
  if (best == 0) {
    if (extension == ".gsi") return FieldFormat::gsi;
    if (extension == ".rw5") return FieldFormat::rw5;
    if (extension == ".sdr") return FieldFormat::sdr33;
    if (extension == ".raw") return FieldFormat::nikon;
    if (extension == ".xml") return FieldFormat::landxml;
    throw ImportFault(name.string() +
                      ": not a field file of a known format (GSI, RW5, SDR33, Nikon RAW, "
                      "LandXML); name it with -f FORMAT if it is one");
  }
  // Ties go to the extension's format.
  auto wins = [&](int score, std::string_view ext) { return score == best && extension == ext; };
  if (wins(gsi, ".gsi")) return FieldFormat::gsi;
  if (wins(rw5, ".rw5")) return FieldFormat::rw5;
  if (wins(sdr, ".sdr")) return FieldFormat::sdr33;
  if (wins(nikon, ".raw")) return FieldFormat::nikon;
  if (gsi == best) return FieldFormat::gsi;
  if (sdr == best) return FieldFormat::sdr33;
  if (nikon == best) return FieldFormat::nikon;
  return FieldFormat::rw5;
}

}  // namespace survey::companion
