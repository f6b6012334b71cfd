// Internal to the Linux backends: the way between shell::Image and GdkPixbuf
// for the files that show images.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/image_resource.h"
#include "shell/webkitgtk/page_bridge.h"

namespace shell::bridge {

// Straight (not premultiplied) 8-bit RGBA either way; a new reference, or
// null for an image with no pixels.
Result<Image> image_from_pixbuf(GdkPixbuf* pixbuf);
GdkPixbuf* pixbuf_from_image(const Image& image);

}  // namespace shell::bridge
