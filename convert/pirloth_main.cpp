// pirloth: turns a MOS field file into a raw file.
#include "common/tool_main.h"
#include "convert/pirloth.h"

namespace {

constexpr survey::ProgramUsage kUsage{
    "pirloth",
    "Turns a MOS field file into a raw file for forlundi, one blank added to\n"
    "every line.\n"
    "Questions: MOS Filename (without .MOS), NEW Filename (the raw file,\n"
    "replaced).\n",
    ""};

}  // namespace

int main(int argc, char** argv) {
  return survey::tool_main(kUsage, argc, argv, survey::run_pirloth);
}
