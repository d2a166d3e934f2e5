#include "platform/clock.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace survey {

RealClock::RealClock() : screen_watched_(::isatty(STDOUT_FILENO) != 0) {}

void RealClock::pause(std::chrono::microseconds duration) {
  if (duration.count() <= 0) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  timespec remaining{static_cast<time_t>(seconds.count()),
                     static_cast<long>((duration - seconds).count() * 1000)};
  // A signal (a resized window, a resumed job) cuts the sleep short; the
  // rest of the wait follows.
  while (::nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
  }
}

}  // namespace survey
