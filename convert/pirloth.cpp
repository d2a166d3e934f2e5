#include "convert/pirloth.h"

#include <string>

#include "common/text.h"
#include "common/text_file.h"
#include "platform/tool_error.h"

namespace survey {

void convert_mos_file(Tool& tool) {
  if (!start_tool(tool, ToolId::pirloth)) return;
  Console& console = tool.console;
  console.new_line();
  console.new_line();
  const std::string input_name =
      without_extension(prompt_line(tool, "MOS Filename ="), ".MOS") + ".MOS";
  const std::string output_name = prompt_line(tool, "NEW Filename =");

  // The input is opened first: a missing MOS file stops the run before the
  // output is created or emptied.
  require_distinct_files(tool.names, input_name, output_name);
  TextFile input = TextFile::open(tool.names, input_name, TextFile::Mode::input);
  TextFile output = TextFile::open(tool.names, output_name, TextFile::Mode::output);
  while (!input.at_end()) {
    const std::string_view line = input.read_line_view();
    output.write(line);
    output.write(" ");
    output.end_line();
    console.print_line(line);
  }
  console.clear();
}

int run_pirloth(Tool& tool) { return run_tool(tool, convert_mos_file); }

}  // namespace survey
