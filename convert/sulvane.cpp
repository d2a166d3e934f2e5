#include "convert/sulvane.h"

#include <string>

#include "common/end_of_data.h"
#include "common/text.h"
#include "common/text_file.h"
#include "platform/tool_error.h"

namespace survey {

namespace {

// "Job file (Y/N)=" until the upper-cased answer is exactly Y or N.
GstFileKind ask_file_kind(Tool& tool) {
  for (;;) {
    const std::string answer = upper_case(prompt_line(tool, "Job file (Y/N)="));
    if (answer == "Y") return GstFileKind::job;
    if (answer == "N") return GstFileKind::observation;
  }
}

// The longest joined record: a field file whose lines never bring the
// terminator would otherwise grow one record without bound.
constexpr std::size_t kMaxJoinedRecord = 32767;

// Joins the physical lines of `input` into records and writes each one to
// `output` and to the screen. Ends at the end-of-data line or at the end of
// the data, dropping a record not yet complete. A record grown past
// kMaxJoinedRecord characters is error 5; the records before it are
// written.
void join_records(TextFile& input, TextFile& output, GstFileKind kind, Console& console) {
  std::string joined;
  while (!input.at_end()) {
    // A terminator holds no blank, and the lines are joined with blanks, so
    // it lies within one line: only the line just joined is searched.
    bool complete = false;
    while (!complete) {
      if (input.at_end()) return;
      const std::string line = input.read_line();
      if (line.find(kGstEndOfDataLine) != std::string::npos) return;
      joined += line;
      joined += ' ';
      if (joined.size() > kMaxJoinedRecord) error_stop(err::kIllegalFunctionCall);
      complete = gst_record_complete(line, kind);
    }
    output.write_line(joined);
    console.print_line(joined);
    joined.clear();
  }
}

}  // namespace

bool gst_record_complete(std::string_view joined, GstFileKind kind) {
  if (kind == GstFileKind::observation) return joined.find("61=") != std::string_view::npos;
  return joined.find("21=") != std::string_view::npos ||
         joined.find("9=") != std::string_view::npos;
}

void convert_gst_file(Tool& tool) {
  if (!start_tool(tool, ToolId::sulvane)) return;
  const GstFileKind kind = ask_file_kind(tool);
  const bool job = kind == GstFileKind::job;
  const std::string_view extension = job ? ".job" : ".obs";
  const std::string input_name =
      without_extension(prompt_line(tool, job ? "Job Filename =" : "Obs Filename ="), extension) +
      std::string(extension);
  const std::string output_name = prompt_line(tool, "New Filename =");

  // Writing the new file over its own input would empty the input first.
  require_distinct_files(tool.names, input_name, output_name);
  append_end_of_data_line(tool.names, input_name, kGstEndOfDataLine,
                          "the converter marks the end of every GST file it reads");
  TextFile input = TextFile::open(tool.names, input_name, TextFile::Mode::input);
  TextFile output = TextFile::open(tool.names, output_name, TextFile::Mode::output);
  tool.console.clear();
  join_records(input, output, kind, tool.console);
  tool.console.clear();
  output.close();
  input.close();
}

int run_sulvane(Tool& tool) { return run_tool(tool, convert_gst_file); }

}  // namespace survey
