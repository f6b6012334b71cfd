#include "shell/unasked_launches.h"

#include <gtest/gtest.h>

using shell::UnaskedLaunches;
using namespace std::chrono_literals;

// A page retrying all the time gets one hand-off per gap, counted from the
// last one that went, not from the last one refused.
TEST(UnaskedLaunches, OnePerGapHoweverOftenAsked) {
  UnaskedLaunches launches;
  const auto start = UnaskedLaunches::Clock::time_point() + 1h;
  int went = 0;
  for (auto t = 0ms; t < 9000ms; t += 300ms) went += launches.take(start + t);
  EXPECT_EQ(went, 2);  // at 0 s and at 5.1 s
  EXPECT_FALSE(launches.take(start + 5100ms + UnaskedLaunches::GAP - 1ms));
  EXPECT_TRUE(launches.take(start + 5100ms + UnaskedLaunches::GAP));
}
