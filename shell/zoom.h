// Page zoom levels: the usual browser steps, 30 % to 300 %.
#pragma once

namespace shell {

inline constexpr double ZOOM_MIN = 0.3;
inline constexpr double ZOOM_MAX = 3.0;

// The next step from `level` in `direction` (+1 larger, -1 smaller). A level
// between steps (set some other way) moves to the nearest step beyond it; at
// either end the level stays.
double zoom_step(double level, int direction);

// Zoom steps for a scroll of `delta` notches of a wheel (negative away from
// the user: larger), which a touchpad sends in fractions: what is not yet a
// whole notch waits in `pending` for the next delta. Positive steps zoom in.
int zoom_steps(double& pending, double delta);

}  // namespace shell
