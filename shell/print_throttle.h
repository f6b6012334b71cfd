// How often a page may open the print dialog by script. A page that calls
// print() again as soon as the user has cancelled (or in a loop) would hold
// the dialog up for as long as it stays open. After a cancel, the page's
// print() does nothing for a while: 2 s after each of the first three
// cancels in a row, then twice as long after each further one, up to 32 s,
// which leaves the user time to leave the page. A print the user goes
// through with starts the count afresh. Main thread only.
#pragma once

#include <chrono>

namespace shell {

class PrintThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // Whether a page's print() at `now` may open the dialog.
  bool may_open(Clock::time_point now) const;
  // The user cancelled the dialog at `now`.
  void cancelled(Clock::time_point now);
  // The user printed.
  void printed();

 private:
  int cancels_ = 0;
  Clock::time_point last_cancel_{};
};

}  // namespace shell
