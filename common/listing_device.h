// Where a tool's listing goes: to the printer when printing was chosen,
// else to the screen, never to both. The empty lines that only space the
// screen out go to the screen whatever the device.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/tool_frame.h"

namespace survey {

class ListingDevice {
 public:
  ListingDevice(Tool& tool, bool printer_on) : tool_(tool), printer_on_(printer_on) {}
  bool printer_on() const { return printer_on_; }
  void line(std::string_view text) {
    if (printer_on_)
      tool_.printer.print_line(text);
    else
      tool_.console.print_line(text);
  }
  // A line that `write` writes at the char* it is given, which has room for
  // `bytes`, returning the line's end (see Console::print_line_written).
  template <class Write>
  void line_written(std::size_t bytes, Write write, LineText text = LineText::cp437) {
    if (printer_on_) {
      written_.resize(bytes);
      const char* end = write(written_.data());
      tool_.printer.print_line(
          std::string_view(written_.data(), static_cast<std::size_t>(end - written_.data())));
    } else {
      tool_.console.print_line_written(bytes, write, text);
    }
  }
  // An empty line on the screen, whatever the listing device.
  void screen_gap() { tool_.console.new_line(); }
  Printer& printer() { return tool_.printer; }

 private:
  Tool& tool_;
  bool printer_on_;
  std::string written_;  // room for line_written's printer lines
};

}  // namespace survey
