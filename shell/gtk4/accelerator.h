// Internal to the GTK 4 backend: shortcuts in GTK's terms.
#pragma once

#include <gdk/gdk.h>

#include "shell/accelerator.h"

namespace shell {

struct GtkAccelerator {
  guint key = 0;  // a keyval, 0 for none
  GdkModifierType modifiers = GdkModifierType(0);
};

// GTK's Primary is Control on the desktops this backend runs on; asking
// GTK would need a display, and the answer is the same.
GtkAccelerator to_gtk(const Accelerator& accelerator);

}  // namespace shell
