// What GTK 3 does its own way for windows: the icons it hands the window
// manager, and how the parts around a page are stacked.
#include <gtk/gtk.h>

#include "shell/gtk/window_parts.h"

namespace shell {

// GTK 3 draws with cairo unless a widget asks for GL itself.
void prepare_window_drawing() {}

void name_windows(const Config& config) {
  // Only now: initialising GTK replaces the class with the program name
  // capitalised, dropping what was set before.
  gdk_set_program_class(config.identifier.c_str());
  // Window managers read the icon from one X property, which has room for
  // the usual sizes but not for the full picture: give them the sizes.
  GList* icons = nullptr;
  const auto add_icon = [&icons](const RgbaImage& icon) {
    if (!icon.width || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) return;
    icons =
        g_list_append(icons, gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                      int(icon.height), int(icon.width) * 4, nullptr, nullptr));
  };
  for (const auto& icon : config.default_window_icon_sizes) add_icon(icon);
  if (!icons) add_icon(config.default_window_icon);
  if (icons) {
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
  }
}

void fill_window(WindowEntry& entry) {
  // The find bar takes a row of its own above the page, as in GNOME's own
  // apps, so that nothing of the page (its header, the update banner, the
  // matches the bar counts) is hidden under it; closed, it takes no room.
  // The overlay holds both rows: what floats (the first paint, the
  // downloads at the page's foot) floats over the column.
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), make_find_bar(entry), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(entry.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(entry.overlay), column);
  // The window's own first paint lies over the page until the page has drawn.
  if (GtkWidget* first_paint = make_first_paint(entry)) {
    gtk_overlay_add_overlay(entry.overlay, first_paint);
    gtk_overlay_set_overlay_pass_through(entry.overlay, first_paint, TRUE);
  }
  gtk_overlay_add_overlay(entry.overlay, make_download_bar(entry));
  gtk_box_pack_end(entry.box, GTK_WIDGET(entry.overlay), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(entry.window), GTK_WIDGET(entry.box));
}

}  // namespace shell
