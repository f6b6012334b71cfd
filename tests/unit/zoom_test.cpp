#include "shell/zoom.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// Levels between or beyond the steps count as well: 1.05 goes to its neighbours 1.1 or 1.0, and
// 5.0 comes down to 3.0.
TEST(ZoomStep, MovesThroughTheUsualStepsAndStopsAtTheEnds) {
  const struct {
    double level;
    int direction;
    double expected;
  } cases[] = {
      {1.0, +1, 1.1}, {1.1, +1, 1.25}, {1.0, -1, 0.9},  {0.9, -1, 0.8}, {3.0, +1, 3.0},
      {0.3, -1, 0.3}, {1.05, +1, 1.1}, {1.05, -1, 1.0}, {5.0, -1, 3.0}, {0.1, +1, 0.3},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_step(c.level, c.direction), c.expected) << c.level << " " << c.direction;
  }
  double level = 1.0;
  // Twenty presses overshoot the top, so the level must hold there.
  for (int i = 0; i < 20; ++i) level = zoom_step(level, +1);
  EXPECT_DOUBLE_EQ(level, ZOOM_MAX);
  for (int i = 0; i < 20; ++i) level = zoom_step(level, -1);
  EXPECT_DOUBLE_EQ(level, ZOOM_MIN);
}

}  // namespace
}  // namespace shell
