// A window's own first paint: the first frame of its first page, for the
// window to paint itself from the moment it maps until the page has drawn
// (the web view shows nothing until then), so that nothing on screen changes
// when the page takes over.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace shell {

// The page's background and one picture on it, placed where the page's
// layout puts it. The picture is given at the device scales at which the
// page shows it pixel for pixel; the window shows it only where it will
// look exactly as the page's, and the background alone elsewhere.
struct FirstPaint {
  struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
  };
  struct Picture {
    int scale = 1;                      // device pixels per logical pixel
    std::span<const std::uint8_t> png;  // opaque; outlives the window (compiled in)
  };
  // What the page shows in one appearance of the desktop.
  struct Look {
    Rgb background;
    std::vector<Picture> pictures;  // none: the background alone
  };
  Rgb background;
  std::vector<Picture> pictures;  // none: the background alone
  // The page in a dark appearance (its prefers-color-scheme: dark), when it
  // has one; the same layout, other colours.
  std::optional<Look> dark;
  int width = 0, height = 0;  // the picture's size, logical pixels
  // Its top-left corner from the centre of the content area, logical pixels.
  int left = 0, top = 0;
  int min_content_height = 0;  // below this the page is laid out otherwise
};

// The paint as the page shows itself in the given appearance: the dark look,
// when there is one and the appearance is dark, in place of the light one.
FirstPaint in_appearance(const FirstPaint& paint, bool dark);

// Where the picture goes in a content area, in device pixels.
struct PicturePlace {
  const FirstPaint::Picture* picture = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
};

// The picture's place in a content area of width x height logical pixels at
// `scale` device pixels each, with the page zoomed by `page_zoom`; nothing
// when the page would show it otherwise: no picture at that scale, a zoomed
// page, a content area too short for the layout or too small to hold it.
// The engine puts a picture on whole device pixels, rounding a half up, as
// when the content area is an odd number of pixels across.
std::optional<PicturePlace> place_picture(const FirstPaint& paint, int width, int height, int scale, double page_zoom);

}  // namespace shell
