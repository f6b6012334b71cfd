// Internal to the Linux backends: the little that the files shared by every
// Linux toolkit (the tray's StatusNotifierItem, menus exported over D-Bus)
// ask of the toolkit that draws the windows. Each toolkit folder implements
// it; nothing here names GTK.
#pragma once

#include <libdbusmenu-glib/menuitem.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/accelerator.h"
#include "shell/image.h"

namespace shell::toolkit {

// Straight (not premultiplied) channels from 0 to 1.
struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

// The colour of text in the desktop's theme: the colour a panel of that
// theme draws its own symbolic icons in.
Colour theme_text_colour();

// Calls `changed` on the main thread each time the desktop's theme (or its
// dark variant) changes. The first call starts watching; later ones do nothing.
void watch_theme(void (*changed)());

// Whether the desktop's icon theme has an icon of this name.
bool icon_theme_has(const std::string& name);

// Pops up the menu tree under `root` at a screen position, for tray hosts
// that cannot draw an exported menu themselves. Its items act exactly as a
// host's clicks do, through the tree's own events.
void pop_up_dbusmenu(DbusmenuMenuitem* root, int x, int y);

// The image as a PNG file, or nothing when it has no pixels or cannot be
// encoded.
std::vector<std::uint8_t> png_of(const Image& image);

// The name of the shortcut's key as the toolkit names keys (the names
// exported menus carry), or empty when the toolkit has no name for it.
std::string key_name(const Accelerator& accelerator);

}  // namespace shell::toolkit
