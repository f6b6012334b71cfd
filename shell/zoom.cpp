#include "shell/zoom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace shell {

namespace {
constexpr std::array<double, 13> LEVELS = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Levels that went through float arithmetic compare within this.
constexpr double EPSILON = 1e-3;
}  // namespace

double zoom_step(double level, int direction) {
  if (direction > 0) {
    for (double step : LEVELS) {
      if (step > level + EPSILON) return step;
    }
    return LEVELS.back();
  }
  if (direction < 0) {
    for (auto it = LEVELS.rbegin(); it != LEVELS.rend(); ++it) {
      if (*it < level - EPSILON) return *it;
    }
    return LEVELS.front();
  }
  return level;
}

int zoom_steps(double& pending, double delta) {
  if (!std::isfinite(delta)) return 0;
  // A flood of deltas moves through every level and no further.
  pending = std::clamp(pending + delta, -double(LEVELS.size()), double(LEVELS.size()));
  const double whole = std::trunc(pending);
  pending -= whole;
  return -int(whole);
}

}  // namespace shell
