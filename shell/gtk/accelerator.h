// Shortcuts in GDK's terms, for both GTK toolkits: GTK 3 and GTK 4 name
// keys and modifiers alike, and each compiles this folder against its own
// GDK.
#pragma once

#include <gdk/gdk.h>

#include "shell/accelerator.h"
#include "shell/app_menu.h"

namespace shell {

struct GtkAccelerator {
  guint key = 0;  // a keyval, 0 for none
  GdkModifierType modifiers = GdkModifierType(0);
};

// GTK's Primary is Control on the desktops these backends run on; asking
// GTK would need a display, and the answer is the same.
GtkAccelerator to_gtk(const Accelerator& accelerator);

// Whether a key press is the window's shortcut for `action`; `state` may
// hold modifiers that no shortcut names (Num Lock, the mouse buttons).
bool is_shortcut_for(WindowAction action, guint keyval, GdkModifierType state);

}  // namespace shell
