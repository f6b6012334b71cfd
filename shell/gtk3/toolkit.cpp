// What the shared Linux files ask of GTK 3 (shell/linux/toolkit.h) that GTK
// 4 asks otherwise: the tray's menu and its pictures. The rest is
// shell/gtk/toolkit.cpp.
#include "shell/linux/toolkit.h"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/client.h>

#include <string_view>

#include "shell/linux/menu_dbus.h"
#include "shell/webkitgtk/page_images.h"

namespace shell::toolkit {
namespace {

// A GTK menu of the exported tree, whose items act exactly as the host's
// clicks do: through the tree's own event.
GtkWidget* gtk_menu_of(DbusmenuMenuitem* parent) {
  GtkWidget* menu = gtk_menu_new();
  for (GList* l = dbusmenu_menuitem_get_children(parent); l; l = l->next) {
    auto* node = DBUSMENU_MENUITEM(l->data);
    if (!dbusmenu_flag(node, DBUSMENU_MENUITEM_PROP_VISIBLE)) continue;
    const char* type = dbusmenu_menuitem_property_get(node, DBUSMENU_MENUITEM_PROP_TYPE);
    if (type && std::string_view(type) == DBUSMENU_CLIENT_TYPES_SEPARATOR) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    const char* label = dbusmenu_menuitem_property_get(node, DBUSMENU_MENUITEM_PROP_LABEL);
    const char* toggle = dbusmenu_menuitem_property_get(node, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE);
    GtkWidget* item = toggle ? gtk_check_menu_item_new_with_mnemonic(label ? label : "")
                             : gtk_menu_item_new_with_mnemonic(label ? label : "");
    if (toggle) {
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item),
                                     dbusmenu_menuitem_property_get_int(node, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE) ==
                                         DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED);
      gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item),
                                            std::string_view(toggle) == DBUSMENU_MENUITEM_TOGGLE_RADIO);
    }
    gtk_widget_set_sensitive(item, dbusmenu_flag(node, DBUSMENU_MENUITEM_PROP_ENABLED));
    if (dbusmenu_menuitem_get_children(node)) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), gtk_menu_of(node));
    } else {
      g_signal_connect_data(
          item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            dbusmenu_menuitem_handle_event(DBUSMENU_MENUITEM(data), DBUSMENU_MENUITEM_EVENT_ACTIVATED,
                                           g_variant_new_int32(0), gtk_get_current_event_time());
          }),
          g_object_ref(node), [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags(0));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  return menu;
}

}  // namespace

// A menu needs a window to hang from; a one-pixel, see-through popup at
// that spot serves, and goes with the menu.
void pop_up_dbusmenu(DbusmenuMenuitem* root, int x, int y) {
  GtkWidget* anchor = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_default_size(GTK_WINDOW(anchor), 1, 1);
  gtk_window_move(GTK_WINDOW(anchor), x, y);
  gtk_widget_set_opacity(anchor, 0);
  gtk_widget_show(anchor);
  GtkWidget* menu = gtk_menu_of(root);
  gtk_menu_attach_to_widget(GTK_MENU(menu), anchor, nullptr);
  // An item is activated after the menu is closed, so the anchor (and the
  // menu with it) goes once the main loop is idle again.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                     g_idle_add(
                         [](gpointer w) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(w));
                           return G_SOURCE_REMOVE;
                         },
                         data);
                   }),
                   anchor);
  gtk_menu_popup_at_widget(GTK_MENU(menu), anchor, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

std::vector<std::uint8_t> png_of(const Image& image) {
  std::vector<std::uint8_t> out;
  GdkPixbuf* pixbuf = bridge::pixbuf_from_image(image);
  if (!pixbuf) return out;
  gchar* png = nullptr;
  gsize size = 0;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr)) {
    out.assign(reinterpret_cast<const std::uint8_t*>(png), reinterpret_cast<const std::uint8_t*>(png) + size);
    g_free(png);
  }
  g_object_unref(pixbuf);
  return out;
}

}  // namespace shell::toolkit
