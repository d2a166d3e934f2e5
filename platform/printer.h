// The line printer (LPT1). The tools print whole lines of CP437 text; the
// device adds the CR LF. Where the lines go is the setting SURVEY_LPT1: a
// path (a file appended to, or a device), "cups" or "cups:QUEUE" for the
// print system; unset means the print system's default destination.
// A file or device gets the CP437 bytes and CR LF, one write per line; a
// print queue gets the run's listing as one text job in UTF-8, one line of
// text per printed line, finished by finish().
// A printer that is off line, out of paper or failing ends the tool through
// ToolError 24, 27 or 57. A device or a FIFO is opened without blocking; one
// that takes nothing for 5 s (a FIFO nobody reads, a port that is off line)
// is a printer that does not answer: 24.
#pragma once

#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"

namespace survey {

class Printer {
 public:
  virtual ~Printer() = default;
  // `where`: the step of the tool that printed, for the error stop.
  virtual void print_line(std::string_view cp437,
                          std::source_location where = std::source_location::current()) = 0;
  // The end of the run's listing: finishes the print job, if one was opened.
  virtual void finish() = 0;
  // The file that keeps the listing after the printer failed ("FORLUNDI.PRN"),
  // for the line the error stop prints; "" while nothing went there.
  virtual std::string fallback_file() const { return ""; }
  // Asked when the user says the printer is on line, before anything is
  // printed or any file made: a destination that cannot take a listing
  // (no print system, a queue that refuses, a path that cannot be written,
  // a port that does not answer) ends the tool there with 57, 27 or 24, and
  // nothing is written anywhere.
  // The error stop's words then name the destination and the two ways on:
  // answer N, or set SURVEY_LPT1.
  void check_ready(std::source_location where = std::source_location::current());

 protected:
  // 0 when the destination can take a listing now, else the error number.
  virtual int ready_error() { return 0; }
  // Where the listing would go, in words: "the printer /x/LPT1.PRN".
  virtual std::string destination_words() const { return "the printer"; }
  // What a printer error means, in words: "the printer /x/LPT1.PRN is out of paper".
  std::string failure_words(int error) const;
};

// The printer the setting SURVEY_LPT1 names. `program` names the fallback listing file
// <PROGRAM>.PRN in the current directory, where every line goes as well
// when the print job fails, so no listing is lost.
// A printer that fails (ToolError 24, 27, 57, or 61 for a printer file on a
// full disk) appends every line of the run to that file, then stops the
// tool; a line printed after that goes there too and stops it again, and
// finish() does nothing more. The job, a printer file or a device is opened
// with the first line, so a run that prints nothing touches no printer.
std::unique_ptr<Printer> make_printer_from_settings(const SettingLookup& settings,
                                                    std::string_view program);
// The print system's library, loaded when a listing first goes to a print
// queue (a run that prints to a file or not at all never loads it).
inline constexpr std::string_view kPrintSystemLibrary = "libcups.so.2";

// The same for a given value of SURVEY_LPT1 (nothing or "": unset) and the
// print system's library (a library that is not there: no print system).
std::unique_ptr<Printer> make_printer(std::optional<std::string> setting, std::string_view program,
                                      std::string_view print_library = kPrintSystemLibrary);

// The error a print queue's state stands for: 24 off line (or shut down),
// 27 out of paper, 57 stopped, refusing jobs or reporting another error,
// 0 when it can print. `state` is the IPP printer-state (3 idle,
// 4 processing, 5 stopped), `reasons` its printer-state-reasons keywords,
// separated by commas; "-warning" and "-report" reasons are not failures,
// except the "offline-report" of a printer that is off line.
int printer_state_error(int state, std::string_view reasons, bool accepting_jobs);

}  // namespace survey
