// What a page may do only because a person just acted on it. The toolkit
// notes each click, touch and key that the display server delivered to the
// page's view; a page cannot make those, whatever it runs or asked for first.
// The engine's own notion of a gesture lives in the web process, where a
// page has been seen to earn one without any input (a refused camera
// request was enough), so the window asks this instead.
#pragma once

#include <chrono>
#include <optional>

namespace shell {

class UserActivation {
 public:
  using Clock = std::chrono::steady_clock;
  // As long as a page's own notion of a gesture lasts in the engines we know
  // (HTML's "transient activation"): a click's handler that waits for a
  // short animation or fetch first still gets its way.
  static constexpr std::chrono::milliseconds LIFETIME{5000};

  void note(Clock::time_point when) { last_ = when; }
  // Whether an input at most LIFETIME before `now` is waiting, and uses it:
  // one input grants one request.
  bool consume(Clock::time_point now) {
    if (!last_ || now < *last_ || now - *last_ > LIFETIME) return false;
    last_.reset();
    return true;
  }

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace shell
