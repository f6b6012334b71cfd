/*
 * Checks that badge_count takes 0 to MAX_BADGE_COUNT and refuses the rest, testing the full 64-bit
 * request before it is narrowed.
 */
#include "shell/badge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace shell {
namespace {

TEST(BadgeCount, AWholeNumberFromZeroToTheCap) {
  const struct {
    std::int64_t requested;
    bool ok;
  } cases[] = {
      {0, true},
      {1, true},
      {MAX_BADGE_COUNT, true},
      {MAX_BADGE_COUNT + 1, false},
      {-1, false},
      {std::int64_t(1) << 53, false},
      {std::numeric_limits<std::int64_t>::min(), false},
      {std::int64_t(1) << 32, false},  // would wrap to 0 in 32 bits
  };
  for (const auto& c : cases) {
    const auto count = badge_count(c.requested);
    // An ASSERT, because the value is dereferenced below when a count is expected.
    ASSERT_EQ(bool(count), c.ok) << c.requested;
    if (c.ok) {
      EXPECT_EQ(*count, std::uint32_t(c.requested));
    }
  }
}

}  // namespace
}  // namespace shell
