// quenzia: reduces a job to coordinates in an NEH file.
#include "common/tool_main.h"
#include "reduce/quenzia.h"

namespace {

// Hands the usage text, the command line and run_quenzia to tool_main and returns its result as
// the exit status. The usage text lists the questions in the order the run asks them; an automated
// set of answers must keep it.
constexpr survey::ProgramUsage kUsage{
    "quenzia",
    "Reduces a job's observations (DAT and FRD files) to northing, easting and\n"
    "height, appended to an NEH coordinate file and listed on the printer or the\n"
    "screen; descriptions come from PCOD.TXT in the current folder.\n"
    "Questions: printer on line (Y/N), Name of Coordinate File (the NEH file),\n"
    "Name of DAT File (the job); Go on (Y/N) when the FRD file covers fewer\n"
    "stations than the CTL file.\n",
    survey::kPrinterSetting};

}  // namespace

int main(int argc, char** argv) {
  return survey::tool_main(kUsage, argc, argv, survey::run_quenzia);
}
