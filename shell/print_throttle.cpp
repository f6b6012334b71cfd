/*
 * Derives the wait from the cancel count at each query, so no timer runs; last_cancel_ matters
 * only while cancels_ is not zero.
 */
#include "shell/print_throttle.h"

#include <algorithm>

namespace shell {

bool PrintThrottle::may_open(Clock::time_point now) const {
  if (cancels_ == 0) return true;
  constexpr int FIRST_WAIT_S = 2;
  constexpr int LONGEST_WAIT_S = 32;
  constexpr int AT_FIRST_WAIT = 3;
  int wait = FIRST_WAIT_S;
  // Four cancels give 4 s, five 8 s, seven 32 s; stopping there keeps `wait` from overflowing
  // however long the run.
  for (int n = AT_FIRST_WAIT; n < cancels_ && wait < LONGEST_WAIT_S; ++n) wait *= 2;
  wait = std::min(wait, LONGEST_WAIT_S);
  return now - last_cancel_ >= std::chrono::seconds(wait);
}

void PrintThrottle::cancelled(Clock::time_point now) {
  ++cancels_;
  last_cancel_ = now;
}

void PrintThrottle::printed() { cancels_ = 0; }

}  // namespace shell
