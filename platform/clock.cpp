#include "platform/clock.h"

#include <cerrno>
#include <ctime>

#include <unistd.h>

namespace survey {

RealClock::RealClock() : screen_watched_(::isatty(STDOUT_FILENO) != 0) {}

void RealClock::wait_seconds(int seconds) {
  if (seconds <= 0 || !screen_watched_) return;
  timespec remaining{seconds, 0};
  // A signal (a resized window, a resumed job) cuts the sleep short; the
  // rest of the wait follows.
  while (::nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
  }
}

}  // namespace survey
