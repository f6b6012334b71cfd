// Menus as GTK widgets: a window's menu bar and a menu popped up over its
// page, each built from the menu model. A bar is built again whenever
// menus are redrawn, for as long as its menu and its window last (which
// shell/gtk/menu_bars.cpp keeps); a popup is built once and goes when it
// closes. Tray icons' menus are drawn as libdbusmenu trees instead
// (menu_dbus.cpp).
#include "shell/menu_places.h"

#include <gdk/gdkx.h>

#include "shell/gtk/accelerator.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/menu_bars.h"
#include "shell/webkitgtk/page_images.h"

namespace shell {
namespace {

using Kind = MenuNode::Kind;

void free_click(gpointer p, GClosure*) { delete static_cast<MenuClick*>(p); }

// An item of a menu bar (whose shortcuts `accel` takes) or of a popup (which
// only shows them).
GtkWidget* gtk_item(const std::string& product, const std::shared_ptr<MenuNode>& node, const std::string& window,
                    GtkAccelGroup* accel, const MenuChoice& choice) {
  if (node->type == Kind::Standard && node->role == MenuRole::Separator) return gtk_separator_menu_item_new();
  const std::string label = label_of(*node, product);
  GtkWidget* item = node->type == Kind::Check ? gtk_check_menu_item_new_with_label(label.c_str())
                                              : gtk_menu_item_new_with_label(label.c_str());
  // Labels are the page's text, shown as written.
  gtk_menu_item_set_use_underline(GTK_MENU_ITEM(item), FALSE);
  if (node->type == Kind::Check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
  if (const auto& icon = node->icon) {
    if (GdkPixbuf* pixbuf = bridge::pixbuf_from_image(*icon)) {
      GdkPixbuf* small = gdk_pixbuf_scale_simple(pixbuf, 16, 16, GDK_INTERP_BILINEAR);
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      GtkWidget* old = gtk_bin_get_child(GTK_BIN(item));
      g_object_ref(old);
      gtk_container_remove(GTK_CONTAINER(item), old);
      gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(small), FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(box), old, TRUE, TRUE, 0);
      g_object_unref(old);
      gtk_container_add(GTK_CONTAINER(item), box);
      g_object_unref(small);
      g_object_unref(pixbuf);
    }
  }
  gtk_widget_set_sensitive(item, node->enabled);
  if (const auto& accelerator = node->accelerator) {
    const auto a = to_gtk(*accelerator);
    if (accel) {
      gtk_widget_add_accelerator(item, "activate", accel, a.key, a.modifiers, GTK_ACCEL_VISIBLE);
    } else if (GtkWidget* l = gtk_bin_get_child(GTK_BIN(item)); l && GTK_IS_ACCEL_LABEL(l)) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(l), a.key, a.modifiers);
    }
  }
  if (node->type == Kind::Submenu) {
    GtkWidget* sub = gtk_menu_new();
    if (accel) gtk_menu_set_accel_group(GTK_MENU(sub), accel);
    for (const auto& child : node->children) {
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), gtk_item(product, child, window, accel, choice));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
  } else {
    g_signal_connect_data(item, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer p) {
                            std::optional<bool> state;
                            if (GTK_IS_CHECK_MENU_ITEM(mi))
                              state = bool(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(mi)));
                            choose(*static_cast<MenuClick*>(p), state);
                          }),
                          new MenuClick{choice, node, window}, free_click, GConnectFlags(0));
  }
  return item;
}

constexpr const char* BAR_KEY = "shell-menu-bar";
constexpr const char* ACCEL_KEY = "shell-menu-accel";

// Puts `bar` (or no bar) above the window's page, in place of the one it had.
void set_bar(WindowEntry& e, GtkWidget* bar, GtkAccelGroup* accel) {
  if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(e.window), BAR_KEY))) {
    gtk_widget_destroy(old);
    g_object_set_data(G_OBJECT(e.window), BAR_KEY, nullptr);
  }
  if (auto* old = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(e.window), ACCEL_KEY))) {
    gtk_window_remove_accel_group(e.window, old);
    g_object_set_data(G_OBJECT(e.window), ACCEL_KEY, nullptr);
  }
  if (!bar) return;
  gtk_box_pack_start(e.box, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  g_object_set_data(G_OBJECT(e.window), BAR_KEY, bar);
  gtk_window_add_accel_group(e.window, accel);
  g_object_set_data_full(G_OBJECT(e.window), ACCEL_KEY, accel, g_object_unref);
}

// A page asks for its popup after the click or key that led to it, so GTK
// has no event of its own to open the menu for. Without one it takes any
// button release after the menu opened, even that click's own when it
// comes late, as a click beside the menu, and closes the menu at once.
// This stands in for the event: the user's last input on the display
// (under X11; elsewhere now), and the button still held, if any, whose
// release over an item chooses it, as in a menu opened by a press.
GdkEvent* popup_trigger(GdkWindow* window, GdkDevice* pointer, GdkModifierType held) {
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  trigger->button.window = GDK_WINDOW(g_object_ref(window));
  GdkDisplay* display = gdk_window_get_display(window);
  trigger->button.time = GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_user_time(display) : GDK_CURRENT_TIME;
  constexpr struct {
    GdkModifierType mask;
    guint button;
  } BUTTONS[] = {{GDK_BUTTON1_MASK, 1}, {GDK_BUTTON2_MASK, 2}, {GDK_BUTTON3_MASK, 3}};
  for (const auto& b : BUTTONS) {
    if (held & b.mask) trigger->button.button = b.button;
  }
  gdk_event_set_device(trigger, pointer);
  return trigger;
}

}  // namespace

void draw_menu_bar(AppCore& core, WindowEntry& e, const std::shared_ptr<MenuNode>& root, const MenuChoice& choice) {
  if (!root) return set_bar(e, nullptr, nullptr);
  GtkAccelGroup* accel = gtk_accel_group_new();
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& child : root->children) {
    gtk_menu_shell_append(GTK_MENU_SHELL(bar),
                          gtk_item(core.config.package.product_name, child, e.spec.label, accel, choice));
  }
  set_bar(e, bar, accel);
}

Result<void> pop_up_menu(AppCore& core, const MenuNode& menu, const std::string& window,
                         const std::optional<MenuPoint>& point, const MenuChoice& choice) {
  WindowEntry* e = find_window(core, window);
  if (!e) return make_error(no_window_error(window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e->view));
  if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(e->window))) return make_error("the window is not on screen");
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(e->view));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkRectangle at{0, 0, 1, 1};
  GdkModifierType held = GdkModifierType(0);
  gdk_window_get_device_position(gdk, pointer, point ? nullptr : &at.x, point ? nullptr : &at.y, &held);
  if (point) {
    const int s = point->physical ? gtk_widget_get_scale_factor(GTK_WIDGET(e->view)) : 1;
    at.x = int(point->x / s);
    at.y = int(point->y / s);
  }
  GtkWidget* popup = gtk_menu_new();
  for (const auto& child : menu.children) {
    gtk_menu_shell_append(GTK_MENU_SHELL(popup),
                          gtk_item(core.config.package.product_name, child, e->spec.label, nullptr, choice));
  }
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(e->view), nullptr);
  // The menu lives until it closes; then it goes.
  g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
                     g_idle_add(
                         [](gpointer p) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(p));
                           return G_SOURCE_REMOVE;
                         },
                         m);
                   }),
                   nullptr);
  gtk_widget_show_all(popup);
  GdkEvent* trigger = popup_trigger(gdk, pointer, held);
  gtk_menu_popup_at_rect(GTK_MENU(popup), gdk, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  return {};
}

}  // namespace shell
