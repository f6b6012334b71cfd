// What the shared Linux files ask of GTK 4 (see shell/linux/toolkit.h).
#include "shell/linux/toolkit.h"

#include <gtk/gtk.h>

#include "shell/linux/theme_settings.h"

namespace shell::toolkit {

Colour theme_text_colour() {
  // A label's style resolves the theme's colours once it is in a window;
  // the window is never shown.
  GtkWidget* window = gtk_window_new();
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_window_set_child(GTK_WINDOW(window), label);
  GdkRGBA colour{0, 0, 0, 1};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_get_color(gtk_widget_get_style_context(label), &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_destroy(GTK_WINDOW(window));
  return {colour.red, colour.green, colour.blue, colour.alpha};
}

void watch_theme(void (*changed)()) { watch_theme_settings(G_OBJECT(gtk_settings_get_default()), changed); }

bool icon_theme_has(const std::string& name) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  return gtk_icon_theme_has_icon(gtk_icon_theme_get_for_display(display), name.c_str());
}

// GTK 4 places no window at a screen position, so a menu cannot be hung at
// the point a tray host names. Until the menu has a home of its own (a
// popover in a window of ours), the host's request is refused aloud.
void pop_up_dbusmenu(DbusmenuMenuitem*, int, int) {
  g_warning("a tray menu drawn by the client itself is not yet on the GTK 4 backend");
}

std::vector<std::uint8_t> png_of(const Image& image) {
  std::vector<std::uint8_t> out;
  if (!image.width || !image.height || image.rgba.size() != std::size_t(image.width) * image.height * 4) return out;
  GBytes* pixels = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkTexture* texture = gdk_memory_texture_new(int(image.width), int(image.height), GDK_MEMORY_R8G8B8A8, pixels,
                                               std::size_t(image.width) * 4);
  g_bytes_unref(pixels);
  GBytes* png = gdk_texture_save_to_png_bytes(texture);
  g_object_unref(texture);
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
  if (data) out.assign(data, data + size);
  g_bytes_unref(png);
  return out;
}

std::string key_name(const Accelerator& accelerator) {
  // Keys that type no character need GTK 4's table of named keys, which
  // this backend does not have yet: such a shortcut is exported without one.
  if (!accelerator.character) return {};
  const char* name = gdk_keyval_name(gdk_keyval_to_lower(gdk_unicode_to_keyval(accelerator.character)));
  return name ? name : "";
}

}  // namespace shell::toolkit
