// Window placement on screens smaller than the window the client asks for.
//
// The requested size and minimum hold wherever they fit. Where the monitor's
// work area (the screen less its panels) is smaller, the window opens at
// the work area's size instead, its minimum shrinks with it, and it is
// centred there, so no part of the page starts off-screen. The frame the
// window manager adds is only known once the window is mapped, so the size
// is fitted to the work area first and corrected by the frame afterwards.
//
// Everything here is in the toolkit's logical pixels, and a size is the
// window's content (its frame left out) unless it says otherwise. Each
// toolkit asks its own display for the monitor, the work area and the
// frame, and applies what these answer.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "shell/window.h"

namespace shell {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// A monitor or its work area on the screen; a monitor right of or above the
// first may start at any offset, a negative one included.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// What a window is given: its content's size and the least it may be
// resized to. A minimum of 0 leaves that direction free.
struct WindowFit {
  Size size, minimum;
  bool operator==(const WindowFit&) const = default;
};

// Before the window maps: the WindowSpec's size and minimum, each no larger
// than the work area.
WindowFit fit_to_work_area(const WindowSpec& spec, const Rect& area);

// A window that draws its own title bar counts the bar in its size and its
// minimum (GTK 4 without a window manager's frame).
WindowFit with_title_bar(const WindowFit& fit, int bar_height);

// The top-left corner of a window of `outer` size (its frame included)
// centred in `area`.
Point centred_in(const Rect& area, Size outer);

// Once the window manager has framed the window: what it must become so that
// the frame fits the work area too, or nothing when it already does.
struct Refit {
  WindowFit fit;
  std::optional<Point> position;  // the frame's top-left corner, when the window is centred
  bool operator==(const Refit&) const = default;
};
// `content` is the window's size now, `frame` the room the frame takes
// across and down, `minimum` the one its WindowSpec asks for.
std::optional<Refit> refit_to_frame(Size content, Size frame, Size minimum, const Rect& area, bool centred);

// Device pixels in the logical pixels of `scale`, rounded up, so that room
// the frame takes is never underestimated.
int logical_pixels(long device, int scale);

// Which of `monitors` holds `point`: the first whose area it lies in, its
// right and bottom edges being the next monitor's.
std::optional<std::size_t> monitor_at(const std::vector<Rect>& monitors, Point point);

}  // namespace shell
