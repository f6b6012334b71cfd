// What GTK 4 does its own way for windows: how it draws them, the icon it
// names for them, how the parts around a page are stacked, and the focus of
// the engine's context menu.
#include <gtk/gtk.h>

#include "shell/gtk/window_parts.h"
#include "shell/webkitgtk/render_policy.h"

namespace shell {
namespace {

// The engine's context menu opens as its own popover over the view. As GTK
// 3's menus (and this backend's own, gio_menu.cpp) do, it opens with no item
// chosen, so the first Down chooses the first item; GTK 4 would otherwise
// focus the first item whenever the window had no focus to give back.
void focus_context_menu_itself(WebKitWebView* view) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* view = static_cast<GtkWidget*>(data);
        for (GtkWidget* child = gtk_widget_get_first_child(view); child; child = gtk_widget_get_next_sibling(child)) {
          if (GTK_IS_POPOVER_MENU(child) && gtk_widget_get_visible(child)) {
            gtk_widget_set_focusable(child, TRUE);
            gtk_widget_grab_focus(child);
          }
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

}  // namespace

// GTK 4 draws its windows with OpenGL. Without a render node that GL is
// Mesa's software rasteriser, which costs memory and CPU for nothing the
// cairo renderer does not draw as well: the same choice the web view makes
// (shell/webkitgtk/render_policy.h). A renderer the user names stands.
void prepare_window_drawing() {
  if (!g_getenv("GSK_RENDERER") && !has_usable_render_node()) g_setenv("GSK_RENDERER", "cairo", TRUE);
}

// GTK 4 takes no pixels for a window's icon: it names one from the icon
// theme, which the package installs under the identifier.
void name_windows(const Config& config) { gtk_window_set_default_icon_name(config.identifier.c_str()); }

void fill_window(WindowEntry& entry) {
  auto* view = GTK_WIDGET(entry.view);
  // After every other handler: the menu the engine shows is the one left.
  g_signal_connect_after(view, "context-menu",
                         G_CALLBACK(+[](WebKitWebView* v, WebKitContextMenu*, WebKitHitTestResult*, gpointer) {
                           focus_context_menu_itself(v);
                           return FALSE;
                         }),
                         nullptr);
  // The find bar takes a row of its own above the page (below the menu bar,
  // which goes first), as in GNOME's own apps, so that nothing of the page
  // (its header, the update banner, the matches the bar counts) is hidden
  // under it; closed, it takes no room. Only the page's row is overlaid:
  // the first paint over it, the downloads at its foot.
  if (GtkWidget* find_bar = make_find_bar(entry)) gtk_box_append(entry.box, find_bar);
  gtk_widget_set_vexpand(GTK_WIDGET(entry.overlay), TRUE);
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  gtk_overlay_set_child(entry.overlay, view);
  // The window's own first paint lies over the page until the page has drawn.
  if (GtkWidget* first_paint = make_first_paint(entry)) {
    gtk_overlay_add_overlay(entry.overlay, first_paint);
    gtk_widget_set_can_target(first_paint, FALSE);
  }
  if (GtkWidget* downloads = make_download_bar(entry)) gtk_overlay_add_overlay(entry.overlay, downloads);
  gtk_box_append(entry.box, GTK_WIDGET(entry.overlay));
  gtk_window_set_child(entry.window, GTK_WIDGET(entry.box));
}

}  // namespace shell
