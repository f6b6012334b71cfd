#include "shell/zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace shell {
namespace {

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
  for (int i = 0; i < 20; ++i) level = zoom_step(level, +1);
  EXPECT_DOUBLE_EQ(level, ZOOM_MAX);
  for (int i = 0; i < 20; ++i) level = zoom_step(level, -1);
  EXPECT_DOUBLE_EQ(level, ZOOM_MIN);
}

TEST(ZoomSteps, TakeWholeNotchesAndCarryTheRest) {
  const struct {
    std::vector<double> deltas;
    std::vector<int> steps;
  } cases[] = {
      {{-1, -1, 1}, {1, 1, -1}},                 // a wheel: one step a notch
      {{-0.4, -0.4, -0.4, -0.9}, {0, 0, 1, 1}},  // a touchpad's fractions add up
      {{0.6, -0.6, 0.6}, {0, 0, 0}},             // back and forth cancels
      {{-2.5, 0.4}, {2, 0}},                     // a fast swipe takes several
      {{1e300, -1}, {-13, 1}},                   // no more steps than there are levels
      {{std::nan(""), -1}, {0, 1}},              // nonsense moves nothing and sticks to nothing
  };
  for (const auto& c : cases) {
    double pending = 0;
    std::vector<int> steps;
    for (double d : c.deltas) steps.push_back(zoom_steps(pending, d));
    EXPECT_EQ(steps, c.steps) << ::testing::PrintToString(c.deltas);
  }
}

}  // namespace
}  // namespace shell
