/*
 * Checks that a user input allows one request, up to and including LIFETIME after it, and is then
 * used up.
 */
#include "shell/user_activation.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using namespace std::chrono_literals;

TEST(UserActivation, OneRecentInputGrantsOneRequest) {
  const auto t = UserActivation::Clock::time_point(100s);
  UserActivation a;
  EXPECT_FALSE(a.consume(t)) << "no input yet";
  a.note(t);
  EXPECT_TRUE(a.consume(t + UserActivation::LIFETIME));
  EXPECT_FALSE(a.consume(t + UserActivation::LIFETIME)) << "used up";

  a.note(t);
  EXPECT_FALSE(a.consume(t + UserActivation::LIFETIME + 1ms)) << "too old";

  a.note(t);
  a.note(t + 4s);
  // The second input is only 4 s old here and replaces the first.
  EXPECT_TRUE(a.consume(t + 8s)) << "the latest input counts";
}

}  // namespace
}  // namespace shell
