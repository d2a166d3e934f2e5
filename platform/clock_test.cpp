#include "platform/clock.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <thread>

namespace survey {
namespace {

void ignore_signal(int) {}

TEST(RealClock, ASignalDoesNotCutTheWaitShort) {
  struct sigaction action {};
  action.sa_handler = ignore_signal;  // no SA_RESTART: the sleep is interrupted
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGUSR1, &action, &previous);
  const pthread_t sleeper = ::pthread_self();
  std::thread interrupter([sleeper] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::pthread_kill(sleeper, SIGUSR1);
  });
  const auto start = std::chrono::steady_clock::now();
  RealClock(true).wait_seconds(1);
  const auto waited = std::chrono::steady_clock::now() - start;
  interrupter.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_GE(waited, std::chrono::milliseconds(990));
  EXPECT_LT(waited, std::chrono::seconds(3));

  const auto before = std::chrono::steady_clock::now();
  RealClock(true).wait_seconds(0);
  RealClock(true).wait_seconds(-5);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
}

// A wait of a minute against a bound of a few seconds: only a wait that was
// really taken can break it, however loaded the machine.
TEST(RealClock, NoPauseWhenStandardOutputIsNotATerminal) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  std::fflush(stdout);
  const int saved_stdout = ::dup(STDOUT_FILENO);
  ::dup2(pipe_ends[1], STDOUT_FILENO);
  RealClock stream_clock;  // standard output is the pipe now
  ::dup2(saved_stdout, STDOUT_FILENO);
  ::close(saved_stdout);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);

  const auto start = std::chrono::steady_clock::now();
  stream_clock.wait_seconds(60);
  RealClock(false).wait_seconds(60);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace survey
