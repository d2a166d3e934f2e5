// dorvanti: exports an NEH coordinate file as an XYZ text file.
#include "common/tool_main.h"
#include "export/dorvanti.h"

namespace {

constexpr survey::ProgramUsage kUsage{
    "dorvanti",
    "Writes an NEH coordinate file as an XYZ text file of the same name, one\n"
    "comma-separated line a point with its code's texts from PCOD.TXT and\n"
    "ACBK.TXT in the current folder.\n"
    "Questions: NEH File Name (without extension), Start Point Number.\n",
    ""};

}  // namespace

int main(int argc, char** argv) {
  return survey::tool_main(kUsage, argc, argv, survey::run_dorvanti);
}
