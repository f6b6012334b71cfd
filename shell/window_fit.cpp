#include "shell/window_fit.h"

#include <algorithm>

namespace shell {

WindowFit fit_to_work_area(const WindowSpec& spec, const Rect& area) {
  const int width = std::min(spec.width, area.width), height = std::min(spec.height, area.height);
  return {{width, height}, {std::min(spec.min_width, width), std::min(spec.min_height, height)}};
}

WindowFit with_title_bar(const WindowFit& fit, int bar_height) {
  return {{fit.size.width, fit.size.height + bar_height}, {fit.minimum.width, fit.minimum.height + bar_height}};
}

Point centred_in(const Rect& area, Size outer) {
  return {area.x + (area.width - outer.width) / 2, area.y + (area.height - outer.height) / 2};
}

std::optional<Refit> refit_to_frame(Size content, Size frame, Size minimum, const Rect& area, bool centred) {
  if (content.width + frame.width <= area.width && content.height + frame.height <= area.height) return std::nullopt;
  // Even a work area with no room beside the frame leaves the window a pixel
  // of its own: the toolkits refuse a window of no size.
  const int width = std::max(1, std::min(content.width, area.width - frame.width));
  const int height = std::max(1, std::min(content.height, area.height - frame.height));
  Refit refit{{{width, height}, {std::min(minimum.width, width), std::min(minimum.height, height)}}, std::nullopt};
  if (centred) refit.position = centred_in(area, {width + frame.width, height + frame.height});
  return refit;
}

int logical_pixels(long device, int scale) { return int(device + scale - 1) / scale; }

std::optional<std::size_t> monitor_at(const std::vector<Rect>& monitors, Point point) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Rect& m = monitors[i];
    if (point.x >= m.x && point.x < m.x + m.width && point.y >= m.y && point.y < m.y + m.height) return i;
  }
  return std::nullopt;
}

}  // namespace shell
