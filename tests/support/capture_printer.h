// A printer that keeps the lines it is given.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer.h"

namespace survey::testing {

class CapturePrinter : public Printer {
 public:
  void print_line(std::string_view cp437, std::source_location = std::source_location::current())
      override {
    lines.emplace_back(cp437);
  }
  void finish() override { finished = true; }
  std::vector<std::string> lines;
  bool finished = false;
  int refuses_with = 0;  // the error check_ready stops with; 0: ready

 protected:
  int ready_error() override { return refuses_with; }
};

}  // namespace survey::testing
