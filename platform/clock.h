// The timed wait of whole seconds (the pause before a tool ends).
#pragma once

namespace survey {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void wait_seconds(int seconds) = 0;
};

// The pause lets a person read the screen before it changes; with standard
// output going to a pipe or a file nobody reads it then, so the wait returns
// at once.
class RealClock : public Clock {
 public:
  // Waits only when standard output is a terminal.
  RealClock();
  explicit RealClock(bool screen_watched) : screen_watched_(screen_watched) {}
  void wait_seconds(int seconds) override;

 private:
  bool screen_watched_;
};

// Records the waits instead of sleeping (tests).
class FakeClock : public Clock {
 public:
  void wait_seconds(int seconds) override { waited += seconds; }
  int waited = 0;
};

}  // namespace survey
