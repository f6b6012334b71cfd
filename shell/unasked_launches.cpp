/*
 * Measures each hand-off against the last one granted.
 */
#include "shell/unasked_launches.h"

namespace shell {

bool UnaskedLaunches::take(Clock::time_point now) {
  if (last_ && now - *last_ < GAP) return false;
  // Refusals never get here, so retries don't prolong the wait.
  last_ = now;
  return true;
}

}  // namespace shell
