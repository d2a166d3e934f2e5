// The x87 extended precision (64-bit significand) that the survey
// arithmetic works in within a step, before each step's one rounding to the
// double it stores.
#pragma once

#include <cmath>
#include <cstdint>

namespace survey {

// The extended type, and a double widened to it explicitly, so that no
// compiler choice changes a digit.
using Extended = long double;
inline Extended wide(double x) { return static_cast<Extended>(x); }

// x rounded to the nearest integer in the current rounding mode (to even
// on a tie), for an x well inside the 64-bit range. On x87 this is the one
// instruction that the C library's llrint of a long double executes
// (fistp), written in place: the same result without the call.
inline std::int64_t nearest_integer(Extended x) {
#if defined(__x86_64__) || defined(__i386__)
  std::int64_t rounded = 0;
  asm("fistpll %0" : "=m"(rounded) : "t"(x) : "st");
  return rounded;
#else
  return std::llrint(x);
#endif
}

}  // namespace survey
