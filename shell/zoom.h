// Page zoom levels: the usual browser steps, 30 % to 300 %.
#pragma once

namespace shell {

inline constexpr double ZOOM_MIN = 0.3;
inline constexpr double ZOOM_MAX = 3.0;

// The next step from `level` in `direction` (+1 larger, -1 smaller). A level
// between steps (set some other way) moves to the nearest step beyond it; at
// either end the level stays.
double zoom_step(double level, int direction);

}  // namespace shell
