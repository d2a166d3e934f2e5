#include "export/dorvanti.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// The XYZ line's template in its parts, the commas of the numbers literal:
// what a two-character text field of "," prints.
constexpr std::string_view kXyzNumbersTemplate = "#####, #######.###, #######.###, ####.###, ";
constexpr std::size_t kNumberPositions = 5;
constexpr std::string_view kAfterNumber = ", ";
constexpr std::string_view kXyzCoordinatesTemplate =
    kXyzNumbersTemplate.substr(kNumberPositions + kAfterNumber.size());
constexpr std::string_view kXyzCodeTemplate = R"(####, \          \ \     \)";

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// A whole number from 0 on, its digits given, in the point number's field
// and the text after it.
char* put_number_field(char* out, std::string_view digits) {
  if (digits.size() <= kNumberPositions) {
    std::memset(out, ' ', kNumberPositions);
    put(out + kNumberPositions - digits.size(), digits);
    out += kNumberPositions;
  } else {
    *out++ = '%';
    out = put(out, digits);
    *out++ = ' ';
  }
  return put(out, kAfterNumber);
}

}  // namespace

XyzLines::XyzLines(const CodeTable& pcod, const CodeTable& acbk)
    : pcod_(pcod),
      acbk_(acbk),
      numbers_(kXyzNumbersTemplate),
      coordinates_(kXyzCoordinatesTemplate),
      code_part_(kXyzCodeTemplate),
      numbers_room_(numbers_room(numbers_)),
      coordinates_room_(numbers_room(coordinates_)) {
  for (int code = 0; code < kKeptCodes; ++code) {
    std::string end;
    form_code_end(end, code);
    CodeEnd& kept = code_ends_[code];
    kept.size = end.size();
    if (kept.size <= sizeof kept.block) {
      std::memcpy(kept.block, end.data(), kept.size);
    } else {
      kept.longer = std::move(end);
    }
  }
}

void XyzLines::form_code_end(std::string& end, double code) {
  const UsingView items[] = {code, code_table_text(pcod_, code), code_table_text(acbk_, code)};
  format_line(end, code_part_, items);
  end += "\r\n";
}

char* XyzLines::room(std::size_t size) {
  if (line_.size() < size) line_.resize(size);
  return line_.data();
}

std::string_view XyzLines::line(double xyz_number, std::string_view number_digits,
                                const StoredPoint& stored) {
  // A decoded code is a whole number, or a NaN from a damaged record,
  // which fails both comparisons; -0 prints as 0 does. A kept end that
  // fits its block (as every end does with the tables' text widths) is
  // copied as the whole block, past the end's size into the line's room.
  const double code = stored.code;
  const CodeEnd* block = nullptr;
  std::string_view end;
  if (code >= 0 && code < kKeptCodes && static_cast<double>(static_cast<int>(code)) == code) {
    const CodeEnd& kept = code_ends_[static_cast<int>(code)];
    if (kept.longer.empty()) {
      block = &kept;
    } else {
      end = kept.longer;
    }
  } else {
    form_code_end(code_end_, code);
    end = code_end_;
  }
  const std::size_t end_room = block != nullptr ? sizeof block->block : end.size();
  // The numbers are written straight into the line, the code's end after
  // them over what their word stores reached past.
  char* out = nullptr;
  if (number_digits.empty()) {
    const double numbers[] = {xyz_number, stored.easting, stored.northing, stored.height};
    out = write_numbers(room(numbers_room_ + end_room), numbers_, numbers);
  } else {
    const double numbers[] = {stored.easting, stored.northing, stored.height};
    // The field, or "%", the digits and a blank.
    const std::size_t field = std::max(kNumberPositions, number_digits.size() + 2);
    out = put_number_field(room(field + kAfterNumber.size() + coordinates_room_ + end_room),
                           number_digits);
    out = write_numbers(out, coordinates_, numbers);
  }
  if (block != nullptr) {
    std::memcpy(out, block->block, sizeof block->block);
    out += block->size;
  } else {
    out = put(out, end);
  }
  return {line_.data(), static_cast<std::size_t>(out - line_.data())};
}

namespace {

// Whether a number is counted up as text: a whole number from 0 (-0, which
// prints as 0, too) below 10^15, so that it converts to an integer and back
// unchanged.
bool counted_as_text(double number) {
  return number >= 0 && number < 1e15 &&
         static_cast<double>(static_cast<std::int64_t>(number)) == number;
}

}  // namespace

RunningNumberText::RunningNumberText(double number)
    : number_(number), counted_(counted_as_text(number)), text_(print_form(number)) {}

void RunningNumberText::advance() {
  number_ += 1;
  if (!counted_) {
    text_ = print_form(number_);
    counted_ = counted_as_text(number_);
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
  counted_ = number_ < 1e15;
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
    const StoredPoint point = decode_neh_bytes(neh.read_in_place(static_cast<double>(r)));
    xyz.write_ended_line(lines.line(xyz_number.number(), xyz_number.digits(), point));
    console.locate(20, 5);
    console.print_line(xyz_number.text());
    xyz_number.advance();
  }
  console.clear();
  xyz.close();
}

int run_dorvanti(Tool& tool) { return run_tool(tool, export_coordinates); }

}  // namespace survey
