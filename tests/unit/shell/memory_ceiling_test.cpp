#include "shell/memory_ceiling.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(WebProcessCeiling, AQuarterOfTheMachineBetweenOneAndThreeGiB) {
  const struct {
    std::uint64_t usable, ceiling;
  } cases[] = {
      {0, 3 * GIB},           // unknown: the upper bound
      {2 * GIB, 1 * GIB},     // a small machine still runs heavy pages
      {6 * GIB, 1536 * MIB},  // a quarter, not rounded to gigabytes
      {8 * GIB, 2 * GIB},
      {16 * GIB, 3 * GIB},           // never more than the engine's reference size
      {std::uint64_t(-1), 3 * GIB},  // a limit file's "no limit" read as a number
  };
  for (const auto& c : cases) EXPECT_EQ(web_process_ceiling(c.usable), c.ceiling) << c.usable;
}

TEST(UsableMemory, IsSomethingAndNoMoreThanTheMachine) {
  const std::uint64_t usable = usable_memory();
  EXPECT_GT(usable, 64 * MIB);
  EXPECT_LE(usable, std::uint64_t(1) << 50);
}

}  // namespace
}  // namespace shell
