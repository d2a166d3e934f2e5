// The timed wait of whole seconds (the pause before a tool ends).
#pragma once

namespace survey {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void wait_seconds(int seconds) = 0;
};

class RealClock : public Clock {
 public:
  void wait_seconds(int seconds) override;
};

// Records the waits instead of sleeping (tests).
class FakeClock : public Clock {
 public:
  void wait_seconds(int seconds) override { waited += seconds; }
  int waited = 0;
};

}  // namespace survey
