// What the shared Linux files ask of either GTK (shell/linux/toolkit.h),
// where both answer alike; each toolkit's toolkit.cpp has the rest.
#include "shell/linux/toolkit.h"

#include <gtk/gtk.h>

#include "shell/gtk/accelerator.h"
#include "shell/gtk/compat.h"
#include "shell/linux/theme_settings.h"

namespace shell::toolkit {

Colour theme_text_colour() {
  // A label's style resolves the theme's colours once it is in a window
  // (one made from a widget path alone resolves none); the window is never
  // shown.
  GtkWindow* window = gtk::new_window();
  GtkWidget* label = gtk_label_new(nullptr);
  gtk::set_child(window, label);
  const GdkRGBA colour = gtk::text_colour(label);
  gtk::destroy(window);
  return {colour.red, colour.green, colour.blue, colour.alpha};
}

void watch_theme(void (*changed)()) { watch_theme_settings(G_OBJECT(gtk_settings_get_default()), changed); }

bool icon_theme_has(const std::string& name) {
  GtkIconTheme* theme = gtk::icon_theme();
  return theme && gtk_icon_theme_has_icon(theme, name.c_str());
}

std::string key_name(const Accelerator& accelerator) {
  const char* name = gdk_keyval_name(to_gtk(accelerator).key);
  return name ? name : "";
}

}  // namespace shell::toolkit
