// The one clock of the suite: pauses, each taken whole even when a signal
// cuts the sleep short. A tool waits whole seconds before it ends, so that
// a person can read the screen; the menu paces the growing frames of a zoom
// open. Tests pass a clock that only records (tests/support/fake_clock.h).
#pragma once

#include <chrono>

namespace survey {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void pause(std::chrono::microseconds duration) = 0;
  // The pause before a tool ends; none for 0 seconds or less.
  virtual void wait_seconds(int seconds) {
    if (seconds > 0) pause(std::chrono::seconds(seconds));
  }
};

// The pause before a tool ends lets a person read the screen; with
// standard output going to a pipe or a file nobody reads it then, so that
// wait returns at once.
class RealClock : public Clock {
 public:
  // Waits before a tool ends only when standard output is a terminal.
  RealClock();
  explicit RealClock(bool screen_watched) : screen_watched_(screen_watched) {}
  void pause(std::chrono::microseconds duration) override;
  void wait_seconds(int seconds) override {
    if (screen_watched_) Clock::wait_seconds(seconds);
  }

 private:
  bool screen_watched_;
};

}  // namespace survey
