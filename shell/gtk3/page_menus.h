// Internal to the GTK backend: the room a window keeps for a menu bar that
// a page may give it (shell/menu_places.h shows one).
#pragma once

#include <gtk/gtk.h>

namespace shell::bridge {

// Makes room in `window` for a menu bar above its web view, which must not
// have been put into the window yet.
void prepare_menu_bar_room(GtkWindow* window);

}  // namespace shell::bridge
