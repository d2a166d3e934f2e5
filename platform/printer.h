// The line printer (LPT1). The tools print whole lines of CP437 text; the
// device adds the CR LF. Where the lines go is the setting SURVEY_LPT1: a
// path (a file appended to, or a device), "cups" or "cups:QUEUE" for the
// print system; unset means the print system's default destination.
// A printer that is off line, out of paper or failing ends the tool through
// ToolError 24, 27 or 57.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace survey {

class Printer {
 public:
  virtual ~Printer() = default;
  virtual void print_line(std::string_view cp437) = 0;
  // The end of the run's listing: finishes the print job, if one was opened.
  virtual void finish() = 0;
};

// A printer that keeps the lines for tests.
class CapturePrinter : public Printer {
 public:
  void print_line(std::string_view cp437) override { lines.emplace_back(cp437); }
  void finish() override { finished = true; }
  std::vector<std::string> lines;
  bool finished = false;
};

// The printer the settings name. `program` names the fallback listing file
// <PROGRAM>.PRN in the current directory, where every line goes as well
// when the print job fails, so no listing is lost.
std::unique_ptr<Printer> make_printer_from_settings(std::string_view program);

}  // namespace survey
