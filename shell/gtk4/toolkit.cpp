// What the shared Linux files ask of GTK 4 (shell/linux/toolkit.h) that GTK
// 3 asks otherwise: the tray's menu and its pictures. The rest is
// shell/gtk/toolkit.cpp.
#include "shell/linux/toolkit.h"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/client.h>

#include <string_view>
#include <utility>

#include "shell/gtk4/gio_menu.h"
#include "shell/linux/gobject_ptr.h"
#include "shell/linux/menu_dbus.h"

// Last: Xlib's macros (None, Status, ...) would break the headers above.
#include <gdk/x11/gdkx.h>

namespace shell::toolkit {
namespace {

constexpr const char* ACTIONS = "tray";

// A menu of the exported tree, whose items act exactly as the host's clicks
// do: through the tree's own event.
GMenu* gio_menu_of(DbusmenuMenuitem* parent, GSimpleActionGroup* actions, unsigned& next) {
  SectionedMenu menu;
  for (GList* l = dbusmenu_menuitem_get_children(parent); l; l = l->next) {
    auto* node = DBUSMENU_MENUITEM(l->data);
    if (!dbusmenu_flag(node, DBUSMENU_MENUITEM_PROP_VISIBLE)) continue;
    const char* type = dbusmenu_menuitem_property_get(node, DBUSMENU_MENUITEM_PROP_TYPE);
    if (type && std::string_view(type) == DBUSMENU_CLIENT_TYPES_SEPARATOR) {
      menu.separate();
      continue;
    }
    // The tree's labels carry access keys as GTK's menus read them.
    const char* label = dbusmenu_menuitem_property_get(node, DBUSMENU_MENUITEM_PROP_LABEL);
    const std::string name = "i" + std::to_string(next++);
    const std::string detailed = std::string(ACTIONS) + "." + name;
    GSimpleAction* action = nullptr;
    GMenuItem* item = nullptr;
    if (dbusmenu_menuitem_get_children(node)) {
      GMenu* sub = gio_menu_of(node, actions, next);
      item = g_menu_item_new_submenu(label ? label : "", G_MENU_MODEL(sub));
      g_object_unref(sub);
      // A submenu's action says only whether it opens.
      action = g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(FALSE));
      g_menu_item_set_attribute(item, "submenu-action", "s", detailed.c_str());
    } else {
      // A toggle shows its state as a check mark, a radio item's too.
      if (dbusmenu_menuitem_property_get(node, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE)) {
        const bool on = dbusmenu_menuitem_property_get_int(node, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE) ==
                        DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED;
        action = g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(on));
      } else {
        action = g_simple_action_new(name.c_str(), nullptr);
      }
      g_signal_connect_data(
          action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
            // Once the menu has closed and let go of the keyboard, as GTK 3's
            // menus do it: the item may raise a window.
            g_idle_add_full(
                G_PRIORITY_DEFAULT_IDLE,
                [](gpointer item) -> gboolean {
                  dbusmenu_menuitem_handle_event(DBUSMENU_MENUITEM(item), DBUSMENU_MENUITEM_EVENT_ACTIVATED,
                                                 g_variant_new_int32(0), GDK_CURRENT_TIME);
                  return G_SOURCE_REMOVE;
                },
                g_object_ref(data), g_object_unref);
          }),
          g_object_ref(node), [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags(0));
      item = g_menu_item_new(label ? label : "", detailed.c_str());
    }
    g_simple_action_set_enabled(action, dbusmenu_flag(node, DBUSMENU_MENUITEM_PROP_ENABLED));
    g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(action));
    g_object_unref(action);
    menu.add(item);
  }
  return menu.take();
}

}  // namespace

// A menu needs a window to hang from, and GTK 4 places none at a screen
// position: on X11 a one-pixel, see-through window that the window manager
// leaves alone (override-redirect) is put at that spot through Xlib, and
// goes with the menu. Elsewhere (Wayland) nothing can say where a window
// goes, and hosts there draw the exported menu themselves: the request is
// refused aloud.
void pop_up_dbusmenu(DbusmenuMenuitem* root, int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) {
    g_warning("the tray host asked for a menu at a screen position, which GTK 4 can give only on X11");
    return;
  }
  GtkWidget* anchor = gtk_window_new();
  gtk_window_set_decorated(GTK_WINDOW(anchor), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(anchor), 1, 1);
  gtk_widget_set_opacity(anchor, 0);
  GtkWidget* spot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_window_set_child(GTK_WINDOW(anchor), spot);
  struct Pending {
    int x, y;
    GtkWidget* anchor;
    GtkWidget* spot;
    GObjectPtr<GMenu> model;
    GObjectPtr<GSimpleActionGroup> actions;
    bool shown = false;
  };
  auto* pending = new Pending{x, y, anchor, spot, {}, GObjectPtr<GSimpleActionGroup>(g_simple_action_group_new())};
  unsigned next = 0;
  pending->model.reset(gio_menu_of(root, pending->actions.get(), next));
  g_signal_connect_after(anchor, "realize", G_CALLBACK(+[](GtkWidget* window, gpointer data) {
                           const auto& p = *static_cast<Pending*>(data);
                           Display* xdisplay = gdk_x11_display_get_xdisplay(gtk_widget_get_display(window));
                           const Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
                           XSetWindowAttributes attributes{};
                           attributes.override_redirect = True;
                           XChangeWindowAttributes(xdisplay, xid, CWOverrideRedirect, &attributes);
                           XMoveWindow(xdisplay, xid, p.x, p.y);
                         }),
                         pending);
  // GDK places a popup from where it last heard its parent was, so the menu
  // waits until the anchor is mapped and the X server has told GDK where it
  // stands: a round trip once mapped, and the loop's own events handled
  // before the menu goes up.
  g_signal_connect(
      anchor, "map", G_CALLBACK(+[](GtkWidget* window, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        if (std::exchange(p->shown, true)) return;
        Display* xdisplay = gdk_x11_display_get_xdisplay(gtk_widget_get_display(window));
        XMoveWindow(xdisplay, gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))), p->x, p->y);
        XSync(xdisplay, False);
        g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer data) -> gboolean {
              auto* p = static_cast<Pending*>(data);
              pop_up_model(
                  p->spot, G_MENU_MODEL(p->model.get()), ACTIONS, G_ACTION_GROUP(p->actions.get()),
                  GdkRectangle{0, 0, 1, 1}, [](gpointer window) { gtk_window_destroy(GTK_WINDOW(window)); }, p->anchor);
              return G_SOURCE_REMOVE;
            },
            p, [](gpointer data) { delete static_cast<Pending*>(data); });
      }),
      pending);
  gtk_widget_set_visible(anchor, TRUE);
}

std::vector<std::uint8_t> png_of(const Image& image) {
  std::vector<std::uint8_t> out;
  GdkTexture* texture = texture_of(image);
  if (!texture) return out;
  GBytes* png = gdk_texture_save_to_png_bytes(texture);
  g_object_unref(texture);
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
  if (data) out.assign(data, data + size);
  g_bytes_unref(png);
  return out;
}

}  // namespace shell::toolkit
