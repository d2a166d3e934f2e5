// sulvane: turns a GST job or observation file into a raw file.
#include "common/tool_main.h"
#include "convert/sulvane.h"

namespace {

constexpr survey::ProgramUsage kUsage{
    "sulvane",
    "Turns a GST job file (.job) or observation file (.obs) into a raw file for\n"
    "forlundi, one record a line. The end-of-data line is appended to the input.\n"
    "Questions: Job file (Y/N), Job or Obs Filename (without extension),\n"
    "New Filename (the raw file).\n",
    ""};

}  // namespace

int main(int argc, char** argv) {
  return survey::tool_main(kUsage, argc, argv, survey::run_sulvane);
}
