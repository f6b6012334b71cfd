// How often a page may send someone to their browser without their asking.
//
// A navigation no one clicked (a timer, a script, a meta refresh) that the
// window does not show goes to the browser like any other. A page doing so
// in a loop would start the browser again and again, each time taking the
// user's focus, so such hand-offs are let through at most once in GAP. What
// someone clicked never waits.
#pragma once

#include <chrono>
#include <optional>

namespace shell {

class UnaskedLaunches {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration GAP = std::chrono::seconds(5);

  // Whether a hand-off at `now` may go; one that may is counted.
  bool take(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace shell
