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

// The text a table holds for a code; a code with no entry (index outside 1
// to 60) has the empty text.
std::string code_text_of(const CodeTable& table, double code) {
  std::string text;
  code_table_entry(table, code, text);
  return text;
}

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

ExportPoint export_decoded_point(const StoredPoint& stored, double xyz_number, const CodeTable& pcod,
                         const CodeTable& acbk) {
  ExportPoint point;
  point.xyz_number = xyz_number;
  point.easting = stored.easting;
  point.northing = stored.northing;
  point.height = stored.height;
  point.code = stored.code;
  point.code_text = code_text_of(pcod, stored.code);
  point.alt_code_text = code_text_of(acbk, stored.code);
  return point;
}

std::string xyz_line(const ExportPoint& p) {
  const std::string comma = ",";
  return format_using(kXyzLineTemplate,
                      {p.xyz_number, comma, p.easting, comma, p.northing, comma, p.height, comma,
                       p.code, comma, p.code_text, p.alt_code_text});
}

void write_xyz_line(TextFile& xyz, const ExportPoint& point) { xyz.write_line(xyz_line(point)); }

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
  double xyz_number = job.start_number;
  for (std::uint64_t r = 1; r <= record_count; ++r) {
    const NehRecord record = read_record<NehRecord>(neh, static_cast<double>(r));
    write_xyz_line(xyz, export_point(record, xyz_number, pcod, acbk));
    console.locate(20, 5);
    console.print_line(print_form(xyz_number));
    xyz_number += 1;
  }
  console.clear();
  xyz.close();
}

int run_dorvanti(Tool& tool) { return run_tool(tool, export_coordinates); }

}  // namespace survey
