// Internal to the Linux toolkits: watching the desktop's theme through the
// toolkit's settings object, whose theme properties GTK 3 and GTK 4 name
// alike. Each toolkit's toolkit::watch_theme() hands it its settings.
#pragma once

#include <glib-object.h>

namespace shell {

// Calls `changed` on the main thread each time the theme named by
// `settings` (a GtkSettings) or its dark variant changes. The first call
// starts watching; later ones do nothing.
void watch_theme_settings(GObject* settings, void (*changed)());

}  // namespace shell
