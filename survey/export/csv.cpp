// The CSV of `survey export`: a header line, then one row per point, its
// columns in the order asked (P number, N northing, E easting, Z height, D
// description, C code, A abbreviation), texts in UTF-8.
#include "common/text.h"
#include "platform/cp437.h"
#include "survey/export/formats.h"

namespace survey::companion {

std::string utf8_text(const std::string& cp437) { return cp437_to_utf8(trimmed(cp437)); }

namespace {

// A text with a comma, a quote or a line break is quoted, and so is one a
// spreadsheet would take for a formula (starting with =, +, - or @), which
// it then shows as the text it is.
std::string csv_field(const std::string& text) {
  const bool formula =
      !text.empty() && std::string_view("=+-@").find(text[0]) != std::string_view::npos;
  if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

class CsvWriter : public ExportWriter {
 public:
  CsvWriter(const ExportSettings& settings, StagedOutput& staging)
      : order_(settings.csv_order), file_(staging.layer(), staging.staged_destination()) {
    std::string header;
    for (char c : order_) header += (header.empty() ? "" : ",") + std::string(1, c);
    file_.write(header + "\n");
  }
  void station(const JobStation&, const GridPoint&) override {}
  void line(const Polyline&, std::span<const GridPoint>) override {}
  void point(const NehPoint& p, const GridPoint& at) override {
    std::string row;
    for (char c : order_) {
      if (!row.empty()) row += ',';
      switch (c) {
        case 'P':
          row += std::to_string(p.number);
          break;
        case 'N':
          row += shortest_text(at.y);
          break;
        case 'E':
          row += shortest_text(at.x);
          break;
        case 'Z':
          row += shortest_text(at.z);
          break;
        case 'C':
          row += shortest_text(p.code);
          break;
        case 'D':
          row += csv_field(utf8_text(p.description));
          break;
        case 'A':
          row += csv_field(utf8_text(p.abbreviation));
          break;
      }
    }
    file_.write(row + "\n");
  }
  void finish() override { file_.close(); }

 private:
  std::string order_;
  OutputFile file_;
};

}  // namespace

std::unique_ptr<ExportWriter> csv_writer(const ExportSettings& settings, StagedOutput& staging) {
  return std::make_unique<CsvWriter>(settings, staging);
}

}  // namespace survey::companion
