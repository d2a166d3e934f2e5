// forlundi: reads a raw file into a job and orients its stations.
#include "common/tool_main.h"
#include "rawread/forlundi.h"

namespace {

constexpr survey::ProgramUsage kUsage{
    "forlundi",
    "Reads a raw file into a job's DAT and CTL files, looks its stations up in\n"
    "the STN file of known points and writes the job's FRD file; the listing goes\n"
    "to the printer or the screen.\n"
    "Questions: printer on line (Y/N), Raw Data File name, DAT File Name (the\n"
    "job, without extension), STN File Name (without .STN); N=, E=, H= for a\n"
    "point the STN file lacks.\n",
    survey::kPrinterSetting};

}  // namespace

int main(int argc, char** argv) {
  return survey::tool_main(kUsage, argc, argv, survey::run_forlundi);
}
