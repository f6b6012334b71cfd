/*
 * Reduces a first paint to one appearance and works out where its picture lands in device pixels,
 * giving nothing when the picture would not fit or match.
 */
#include "shell/first_paint.h"

#include <cmath>

namespace shell {

FirstPaint in_appearance(const FirstPaint& paint, bool dark) {
  FirstPaint shown = paint;
  if (dark && paint.dark) {
    shown.background = paint.dark->background;
    shown.pictures = paint.dark->pictures;
  }
  shown.dark.reset();
  return shown;
}

std::optional<PicturePlace> place_picture(const FirstPaint& paint, int width, int height, int scale, double page_zoom) {
  if (page_zoom != 1.0 || height < paint.min_content_height) return std::nullopt;
  // Points into `paint`, so the returned place must not outlive it.
  const FirstPaint::Picture* picture = nullptr;
  for (const auto& candidate : paint.pictures)
    if (candidate.scale == scale) picture = &candidate;
  if (!picture) return std::nullopt;
  // Halves are exact in a double, so this rounds as the engine does.
  const auto place = [scale](int extent, int offset) { return int(std::floor(scale * (extent / 2.0 + offset) + 0.5)); };
  // At scale 1, a width of 801 and a left of -50 give floor(400.5 - 50 + 0.5) = 351.
  PicturePlace at{picture, place(width, paint.left), place(height, paint.top), paint.width * scale,
                  paint.height * scale};
  if (at.x < 0 || at.y < 0 || at.x + at.width > width * scale || at.y + at.height > height * scale) {
    return std::nullopt;
  }
  return at;
}

}  // namespace shell
