#include "survey/stn/csv.h"

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <system_error>

#include "common/random_file.h"
#include "common/text.h"
#include "platform/cp437.h"

namespace survey::companion {

const ColumnWords kColumnWords[4] = {
    {"name", {"name", "point", "station", "id"}},
    {"northing", {"northing", "north", "n"}},
    {"easting", {"easting", "east", "e"}},
    {"height", {"height", "elevation", "level", "h", "z"}},
};

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

struct Field {
  std::string text;
  bool quoted = false;
};

// One line of the CSV (a quoted field may run over several): its fields
// and the number of the line it starts on.
struct Row {
  int line = 0;
  std::vector<Field> fields;
  std::string_view typed;  // the line as typed, quotes and all
  bool blank() const { return fields.size() == 1 && !fields[0].quoted && fields[0].text.empty(); }
};

class CsvReader {
 public:
  explicit CsvReader(std::string_view csv) : rest_(csv) {
    if (rest_.starts_with(kByteOrderMark)) rest_.remove_prefix(kByteOrderMark.size());
  }

  // The next row, or false at the end of the text.
  bool next(Row& row) {
    if (rest_.empty()) return false;
    row.line = line_;
    row.fields.clear();
    const std::string_view start = rest_;
    const auto typed = [&] {
      row.typed = trim(start.substr(0, start.size() - rest_.size()));
      return true;
    };
    for (;;) {
      row.fields.push_back(field(row.line));
      if (rest_.empty()) return typed();
      const char end = rest_.front();
      if (end == '\n') {
        typed();
        rest_.remove_prefix(1);
        ++line_;
        return true;
      }
      rest_.remove_prefix(1);
      // else a comma: another field follows
    }
  }

 private:
  Field field(int row_line) {
    Field f;
    const auto start = rest_.find_first_not_of(" \t");
    if (start == std::string_view::npos || rest_[start] != '"') {
      const auto end = rest_.find_first_of(",\n");
      f.text = std::string(trim(rest_.substr(0, end)));
      rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end);
      return f;
    }
    f.quoted = true;
    rest_.remove_prefix(start + 1);
    for (;;) {
      const auto quote = rest_.find('"');
      if (quote == std::string_view::npos)
        throw CsvError("line " + std::to_string(row_line) + ": a quote is opened and never closed");
      const std::string_view piece = rest_.substr(0, quote);
      for (const char c : piece) line_ += c == '\n';
      f.text += piece;
      rest_.remove_prefix(quote + 1);
      if (!rest_.starts_with('"')) break;
      f.text += '"';  // "" is one quote
      rest_.remove_prefix(1);
    }
    const auto end = rest_.find_first_of(",\n");
    if (!trim(rest_.substr(0, end)).empty())
      throw CsvError("line " + std::to_string(line_) + ": text after the closing quote of \"" +
                     f.text + "\"");
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end);
    return f;
  }

  std::string_view rest_;
  int line_ = 1;
};

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Digits, a comma and digits, with an optional sign: a number written
// with a decimal comma.
bool decimal_comma(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  const auto comma = text.find(',');
  return comma != std::string_view::npos && all_digits(text.substr(0, comma)) &&
         all_digits(text.substr(comma + 1));
}

// The whole field as a finite decimal number, or nothing.
std::optional<double> number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return {};
  return value;
}

// The column a header word names, or -1.
int column_of(std::string_view word) {
  const std::string w = ascii_lower_case(trim(word));
  for (int c = 0; c < 4; ++c)
    for (const std::string_view known : kColumnWords[c].words)
      if (w == known) return c;
  return -1;
}

std::string where(const Row& row) { return "line " + std::to_string(row.line) + ": "; }

// The header's order of the columns (position of name, northing, easting,
// height), or nothing when the row is no header. A row of column words
// that names a column twice or leaves one out is refused.
std::optional<std::array<std::size_t, 4>> header_columns(const Row& row) {
  std::size_t words = 0;
  for (const Field& f : row.fields) words += column_of(f.text) >= 0;
  if (words < 2 || number(row.fields.back().text)) return {};
  std::array<std::size_t, 4> at{};
  std::array<bool, 4> seen{};
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    const int c = column_of(row.fields[i].text);
    if (c < 0)
      throw CsvError(where(row) + "the header's column \"" + row.fields[i].text +
                     "\" is none of name, northing, easting and height");
    if (seen[c])
      throw CsvError(where(row) + "the header names the " + kColumnWords[c].column +
                     " column twice");
    seen[c] = true;
    at[c] = i;
  }
  for (int c = 0; c < 4; ++c)
    if (!seen[c])
      throw CsvError(where(row) + "the header names no " + kColumnWords[c].column + " column");
  return at;
}

// A wrong number of fields, with the likely cause where it shows: a
// number written with a decimal comma splits into two fields.
[[noreturn]] void wrong_field_count(const Row& row, std::size_t wanted, const std::string& before) {
  for (std::size_t i = 0; i + 1 < row.fields.size(); ++i) {
    std::string_view a = row.fields[i].text;
    if (!a.empty() && (a.front() == '-' || a.front() == '+')) a.remove_prefix(1);
    if (row.fields.size() > wanted && !row.fields[i].quoted && all_digits(a) &&
        all_digits(row.fields[i + 1].text))
      throw CsvError(where(row) + before + "\"" + row.fields[i].text + "," +
                     row.fields[i + 1].text +
                     "\" is a number with a decimal comma; write it with a decimal point");
  }
  throw CsvError(where(row) + before + "expected name,northing,easting,height, found " +
                 std::to_string(row.fields.size()) + " fields");
}

std::string trimmed_name(std::string_view name) {
  const auto end = name.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? "" : name.substr(0, end + 1));
}

StationCoordinates point_of(const Row& row, const std::array<std::size_t, 4>& at,
                            const std::string& before) {
  if (row.fields.size() != 4) wrong_field_count(row, 4, before);
  StationCoordinates s;
  double* values[] = {nullptr, &s.northing, &s.easting, &s.height};
  for (int c = 1; c < 4; ++c) {
    const std::string& text = row.fields[at[c]].text;
    if (decimal_comma(text))
      throw CsvError(where(row) + before + kColumnWords[c].column + " \"" + text +
                     "\" is a number with a decimal comma; write it with a decimal point");
    const std::optional<double> value = number(text);
    if (!value)
      throw CsvError(where(row) + before + kColumnWords[c].column + " \"" + text +
                     "\" is not a decimal number");
    *values[c] = *value;
  }

  // Blanks after a name are the STN file's padding, not part of it.
  const std::string name = trimmed_name(row.fields[at[0]].text);
  if (name.empty()) throw CsvError(where(row) + before + "the point has no name");
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw CsvError(where(row) + "name \"" + name + "\" holds a control character");
  bool exact = true;
  s.name = utf8_to_cp437(name, &exact);
  if (!exact)
    throw CsvError(where(row) + "name \"" + name +
                   "\" has a character that the suite's files (code page 437) cannot hold");
  if (s.name.size() > kStnNameWidth)
    throw CsvError(where(row) + "name \"" + name + "\" is longer than 8 characters; " +
                   "the raw reader could never match it");
  // The raw reader reads a northing or easting of 0 as "not found" and
  // asks for the point's coordinates instead (a height of 0 is a height).
  for (int c = 1; c < 3; ++c)
    if (*values[c] == 0)
      throw CsvError(where(row) + "point " + name + " has " + kColumnWords[c].column +
                     " 0, which the raw reader takes for \"not found\": it could never use "
                     "the point");
  return s;
}

// A name as a CSV field: quoted where it holds a comma, a quote or blanks
// at an end, or begins like a spreadsheet formula.
std::string csv_name(std::string_view cp437) {
  const std::string name = cp437_to_utf8(cp437);
  const bool plain =
      name.find_first_of(",\"\n\r") == std::string::npos && trim(name).size() == name.size() &&
      (name.empty() || std::string_view("=+-@").find(name[0]) == std::string_view::npos);
  if (plain) return name;
  std::string quoted = "\"";
  for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::vector<StationCoordinates> parse_station_csv(std::string_view csv) {
  std::vector<StationCoordinates> stations;
  std::map<std::string, int> first_line;  // upper-cased name -> its line
  std::array<std::size_t, 4> at = {0, 1, 2, 3};
  bool first = true;
  CsvReader reader(csv);
  for (Row row; reader.next(row);) {
    if (row.blank()) continue;
    std::string before;
    if (first) {
      first = false;
      if (const auto header = header_columns(row)) {
        at = *header;
        continue;
      }
      // No header: the first line must be a point, or it is neither.
      before = "\"" + std::string(row.typed) +
               "\" is neither a header (name, northing, easting, height) "
               "nor a point: ";
    }
    StationCoordinates s = point_of(row, at, before);
    const auto [earlier, fresh] = first_line.emplace(upper_case(s.name), row.line);
    if (!fresh)
      throw CsvError(where(row) + "point " + row.fields[at[0]].text + " again; line " +
                     std::to_string(earlier->second) +
                     " has it already (an STN file holds each point once)");
    stations.push_back(std::move(s));
  }
  return stations;
}

std::string stn_record_fault(const StationCoordinates& station) {
  if (trimmed_name(station.name).empty()) return "has no name";
  for (const char c : station.name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "has a name of binary bytes";
  for (int c = 1; c < 4; ++c) {
    const double value = c == 1 ? station.northing : c == 2 ? station.easting : station.height;
    const double size = std::fabs(value);
    if (!std::isfinite(value) || size > 1e9 || (size != 0 && size < 1e-100))
      return std::string(c == 2 ? "has an " : "has a ") + kColumnWords[c].column + " no survey has";
  }
  return {};
}

std::string station_csv(const std::vector<StationCoordinates>& stations) {
  std::string csv = "name,northing,easting,height\n";
  for (const StationCoordinates& s : stations) {
    csv += csv_name(trimmed_name(s.name)) + "," + shortest_text(s.northing) + "," +
           shortest_text(s.easting) + "," + shortest_text(s.height) + "\n";
  }
  return csv;
}

void write_stn_file(const std::filesystem::path& path,
                    const std::vector<StationCoordinates>& stations, FileSystem& files) {
  (void)files.remove(path);  // a fresh file; none there is fine
  RandomFile stn = RandomFile::open_path(path, kStnRecordLength, files);
  double record = 1;
  for (const StationCoordinates& s : stations) write_record(stn, record++, s);
  stn.close();
}

}  // namespace survey::companion
