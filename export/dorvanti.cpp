#include "export/dorvanti.h"

#include <cmath>
#include <cstdint>

#include "common/code_table.h"
#include "common/file_list.h"
#include "common/neh_point.h"
#include "common/number_text.h"
#include "common/random_file.h"
#include "common/text.h"
#include "common/text_file.h"
#include "platform/tool_error.h"

namespace survey {

namespace {

// "NEH File Name =" and "Start Point Number =", asked again until the NEH
// file exists (the check lists it and the free space).
struct ExportJob {
  std::string name;
  double start_number = 1;
};

ExportJob ask_export_job(Tool& tool) {
  Console& console = tool.console;
  for (;;) {
    console.new_line();
    ExportJob job;
    job.name = without_extension(prompt_line(tool, "NEH File Name ="), ".NEH");
    // An empty answer, like 0, starts at 1.
    job.start_number =
        start_point_number(prompt_number(tool, {"Start Point Number =", "100", 0.0}));
    if (list_matching_files(console, tool.names, job.name + ".NEH")) return job;
    console.print_line("      File not found......!!!");
  }
}

}  // namespace

ExportPoint export_point(const NehRecord& record, double xyz_number, const CodeTable& pcod,
                         const CodeTable& acbk) {
  return export_decoded_point(decode_neh_record(record), xyz_number, pcod, acbk);
}

ExportPoint export_decoded_point(const StoredPoint& stored, double xyz_number,
                                 const CodeTable& pcod, const CodeTable& acbk) {
  ExportPoint point;
  point.xyz_number = xyz_number;
  point.easting = stored.easting;
  point.northing = stored.northing;
  point.height = stored.height;
  point.code = stored.code;
  point.code_text = code_table_text(pcod, stored.code);
  point.alt_code_text = code_table_text(acbk, stored.code);
  return point;
}

std::string xyz_line(const ExportPoint& p) {
  static const UsingTemplate parsed(kXyzLineTemplate);
  const std::string_view comma = ",";
  const UsingView items[] = {p.xyz_number, comma, p.easting, comma, p.northing,  comma,
                             p.height,     comma, p.code,    comma, p.code_text, p.alt_code_text};
  std::string line;
  format_line(line, parsed, items);
  return line;
}

namespace {

// The XYZ line's template in its two parts, the commas of the numbers
// literal: what a two-character text field of "," prints.
constexpr std::string_view kXyzNumbersTemplate = "#####, #######.###, #######.###, ####.###, ";
constexpr std::string_view kXyzCodeTemplate = R"(####, \          \ \     \)";

}  // namespace

XyzLines::XyzLines(const CodeTable& pcod, const CodeTable& acbk)
    : pcod_(pcod), acbk_(acbk), numbers_(kXyzNumbersTemplate), code_part_(kXyzCodeTemplate) {
  for (int code = 0; code < kKeptCodes; ++code) form_code_end(code_ends_[code], code);
}

void XyzLines::form_code_end(std::string& end, double code) {
  const UsingView items[] = {code, code_table_text(pcod_, code), code_table_text(acbk_, code)};
  format_line(end, code_part_, items);
  end += "\r\n";
}

std::string_view XyzLines::line(double xyz_number, const StoredPoint& stored) {
  const double numbers[] = {xyz_number, stored.easting, stored.northing, stored.height};
  format_numbers(line_, numbers_, numbers);
  // A decoded code is a whole number, or a NaN from a damaged record,
  // which fails both comparisons; -0 prints as 0 does.
  const double code = stored.code;
  if (code >= 0 && code < kKeptCodes) {
    const auto kept = static_cast<std::size_t>(code);
    if (static_cast<double>(kept) == code) {
      line_ += code_ends_[kept];
      return line_;
    }
  }
  form_code_end(code_end_, code);
  line_ += code_end_;
  return line_;
}

RunningNumberText::RunningNumberText(double number) : number_(number), text_(print_form(number)) {}

void RunningNumberText::advance() {
  // (A number in that range is whole when it converts to an integer and
  // back unchanged: no call of floor.)
  const bool counted = number_ >= 0 && number_ < 1e15 &&
                       static_cast<double>(static_cast<std::int64_t>(number_)) == number_;
  number_ += 1;
  if (!counted) {
    text_ = print_form(number_);
    return;
  }
  // The text is " <digits> ": from the last digit back, nines become zeros
  // and the first other digit counts up; a number of nines only gets a 1
  // in front.
  std::size_t i = text_.size() - 1;
  while (text_[--i] == '9') text_[i] = '0';
  if (text_[i] == ' ') {
    text_.insert(1, 1, '1');
  } else {
    ++text_[i];
  }
}

double start_point_number(double answer) { return answer == 0 ? 1 : answer; }

void export_coordinates(Tool& tool) {
  if (!start_tool(tool, ToolId::dorvanti)) return;
  Console& console = tool.console;
  const ExportJob job = ask_export_job(tool);
  RandomFile neh = RandomFile::open(tool.names, job.name + ".NEH", kNehRecordLength);
  TextFile pcod_file = TextFile::open(tool.names, kPointCodeTableName, TextFile::Mode::input);
  TextFile acbk_file = TextFile::open(tool.names, kAltCodeTableName, TextFile::Mode::input);
  const std::uint64_t record_count = neh.record_count();
  const CodeTable pcod = read_code_table(pcod_file);
  const CodeTable acbk = read_code_table(acbk_file);
  // Created only now: a table that is missing or short stops the run
  // before an existing XYZ file of this name is emptied.
  require_distinct_files(tool.names, job.name + ".NEH", job.name + ".XYZ");
  TextFile xyz = TextFile::open(tool.names, job.name + ".XYZ", TextFile::Mode::output);

  console.clear();
  RunningNumberText xyz_number(job.start_number);
  XyzLines lines(pcod, acbk);
  for (std::uint64_t r = 1; r <= record_count; ++r) {
    const StoredPoint point = decode_neh_bytes(neh.read(static_cast<double>(r)));
    xyz.write_ended_line(lines.line(xyz_number.number(), point));
    console.locate(20, 5);
    console.print_line(xyz_number.text());
    xyz_number.advance();
  }
  console.clear();
  xyz.close();
}

int run_dorvanti(Tool& tool) { return run_tool(tool, export_coordinates); }

}  // namespace survey
