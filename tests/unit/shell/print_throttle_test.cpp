/*
 * Checks how long a page's print requests are held back after the user cancels. Time is passed in,
 * so no test has to wait.
 */
#include "shell/print_throttle.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(PrintThrottle, EachCancelInARowHoldsThePageBackLonger) {
  PrintThrottle throttle;
  auto now = PrintThrottle::Clock::time_point{} + seconds(1000);
  EXPECT_TRUE(throttle.may_open(now));
  // How long print() does nothing after the 1st, 2nd, ... cancel in a row.
  const int waits[] = {2, 2, 2, 4, 8, 16, 32, 32, 32};
  for (int i = 0; i < int(std::size(waits)); ++i) {
    throttle.cancelled(now);
    EXPECT_FALSE(throttle.may_open(now)) << "cancel " << i + 1;
    // The wait ends exactly on its last millisecond, not after it.
    EXPECT_FALSE(throttle.may_open(now + seconds(waits[i]) - milliseconds(1))) << "cancel " << i + 1;
    EXPECT_TRUE(throttle.may_open(now + seconds(waits[i]))) << "cancel " << i + 1;
    now += seconds(waits[i]);
  }
}

TEST(PrintThrottle, APrintStartsAfresh) {
  PrintThrottle throttle;
  auto now = PrintThrottle::Clock::time_point{} + seconds(1000);
  for (int i = 0; i < 6; ++i) throttle.cancelled(now += seconds(60));
  // By the table above a seventh cancel in a row would cost 32 s; after a print the next one costs
  // 2 s.
  throttle.printed();
  EXPECT_TRUE(throttle.may_open(now));
  throttle.cancelled(now);
  EXPECT_TRUE(throttle.may_open(now + seconds(2)));
}

}  // namespace
}  // namespace shell
