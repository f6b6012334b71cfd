// Internal to the GTK backend: images as pages make them, and the way
// between shell::Image and GdkPixbuf for the files that show them.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/gtk/page_bridge.h"
#include "shell/image.h"

namespace shell::bridge {

struct ImageResource final : Resource {
  static constexpr std::string_view KIND = "image";
  std::string_view kind() const override { return KIND; }
  Usage usage() const override { return {.pixels = std::uint64_t(image.width) * image.height}; }
  Image image;
};

// Straight (not premultiplied) 8-bit RGBA either way; a new reference, or
// null for an image with no pixels.
Result<Image> image_from_pixbuf(GdkPixbuf* pixbuf);
GdkPixbuf* pixbuf_from_image(const Image& image);

}  // namespace shell::bridge
