// Shortcuts in GDK's terms, for both GTK toolkits: GTK 3 and GTK 4 name
// keys and modifiers alike, and each compiles this folder against its own
// GDK.
#pragma once

#include <gdk/gdk.h>

#include "shell/accelerator.h"

namespace shell {

struct GtkAccelerator {
  guint key = 0;  // a keyval, 0 for none
  GdkModifierType modifiers = GdkModifierType(0);
};

// GTK's Primary is Control on the desktops these backends run on; asking
// GTK would need a display, and the answer is the same.
GtkAccelerator to_gtk(const Accelerator& accelerator);

}  // namespace shell
