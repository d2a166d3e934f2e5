// A clock that records its pauses instead of sleeping.
#pragma once

#include <chrono>

#include "platform/clock.h"

namespace survey::testing {

class FakeClock : public Clock {
 public:
  void pause(std::chrono::microseconds duration) override {
    ++pauses;
    total += duration;
    waited = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(total).count());
  }
  int pauses = 0;
  std::chrono::microseconds total{0};
  int waited = 0;  // whole seconds of all pauses
};

}  // namespace survey::testing
