// The raw data reader FORLUNDI: reads one raw file into the DAT and CTL
// files of a job (appending after the records already there), orients every
// station of the job on its reference objects with the known points of an
// STN file and rebuilds the job's FRD file for the reduction.
//
// The dialogue: the frame and its gate, the printer question, the raw file
// name (used as typed), the job base name B (B.DAT, B.CTL, B.FRD) and the
// STN base name S (S.STN), each without its extension when typed with it.
// The raw file is read through first: a value the parser reads as a number
// that is not wholly one ends the run (error 13, file, line and item named)
// before anything is written. The end-of-data line "0=99 1=0 " is then
// appended to the raw file itself before it is read. An STN file that is
// not there, and a raw file whose first stations the job holds already,
// are questions before any file of the job is opened or written; only Y
// goes on. Listing lines go to the printer
// when it is on, else to the screen; prompts, blank lines and the questions
// for names not found go to the screen only; the report line of each
// station to the screen and, with the printer on, to the printer as well.
// A DAT or CTL file ending in a part-record (a torn write from elsewhere) is
// continued after its last whole record, over the part, and the screen says
// so. A name that cannot be opened ends the run with the error stop; what
// is already written stays.
#pragma once

#include "common/tool_frame.h"

namespace survey {

void read_raw_file(Tool& tool);
int run_forlundi(Tool& tool);

}  // namespace survey
