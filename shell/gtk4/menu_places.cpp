// Menus as GTK 4 draws them: a window's menu bar and a menu popped up over
// its page, each a GMenu built from the menu model, whose items name
// actions made with it. A bar is built again whenever menus are redrawn,
// for as long as its menu and its window last (which
// shell/gtk/menu_bars.cpp keeps); a popup is built once and goes when it
// closes. Tray icons' menus are drawn as libdbusmenu trees instead
// (menu_dbus.cpp).
#include "shell/menu_places.h"

#include <memory>

#include "shell/gtk/accelerator.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/menu_bars.h"
#include "shell/gtk4/gio_menu.h"

namespace shell {
namespace {

using Kind = MenuNode::Kind;

void activated(GSimpleAction* action, GVariant*, gpointer data) {
  const auto& click = *static_cast<MenuClick*>(data);
  // A check item's action holds its state; choosing it turns it over.
  std::optional<bool> now_checked;
  if (GVariant* state = g_action_get_state(G_ACTION(action))) {
    now_checked = !g_variant_get_boolean(state);
    g_variant_unref(state);
    g_simple_action_set_state(action, g_variant_new_boolean(*now_checked));
  }
  // The choice is made once the menu has closed and let go of the keyboard,
  // as GTK 3's menus make it: it may raise a window, or close the one the
  // menu hangs from.
  struct Chosen {
    MenuClick click;
    std::optional<bool> now_checked;
  };
  g_idle_add(
      [](gpointer p) -> gboolean {
        const std::unique_ptr<Chosen> chosen(static_cast<Chosen*>(p));
        choose(chosen->click, chosen->now_checked);
        return G_SOURCE_REMOVE;
      },
      new Chosen{click, now_checked});
}

// One drawing of a menu: its model, the actions its items name (under
// `prefix`), and for a menu bar the shortcuts it takes for them.
class Drawing {
 public:
  Drawing(std::string product, std::string window, MenuChoice choice, const char* prefix,
          GtkShortcutController* shortcuts)
      : product_(std::move(product)),
        window_(std::move(window)),
        choice_(std::move(choice)),
        prefix_(prefix),
        shortcuts_(shortcuts),
        actions_(g_simple_action_group_new()) {}
  ~Drawing() { g_object_unref(actions_); }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  GActionGroup* actions() const { return G_ACTION_GROUP(actions_); }

  // The menu's entries, a separator closing each section.
  GMenu* menu(const MenuNode& menu) {
    SectionedMenu out;
    for (const auto& child : menu.children) {
      if (child->type == Kind::Standard && child->role == MenuRole::Separator) {
        out.separate();
      } else {
        out.add(item(child));
      }
    }
    return out.take();
  }

  // A menu bar: its submenus in GTK's menu bars, and each item of its own
  // as a button between them, as GTK 3's bars hold them (GTK 4's hold only
  // submenus). A bar has no sections, so its separators show as nothing.
  GtkWidget* bar(const MenuNode& menu) {
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GMenu* run = nullptr;  // submenus side by side, in one of GTK's bars
    const auto end_run = [&] {
      if (!run) return;
      gtk_box_append(GTK_BOX(bar), gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(run)));
      g_object_unref(run);
      run = nullptr;
    };
    for (const auto& child : menu.children) {
      if (child->type == Kind::Standard && child->role == MenuRole::Separator) continue;
      GMenuItem* i = item(child);
      if (child->type == Kind::Submenu) {
        if (!run) run = g_menu_new();
        g_menu_append_item(run, i);
      } else {
        end_run();
        const std::string label = label_of(*child, product_);
        GtkWidget* button = child->type == Kind::Check ? gtk_check_button_new_with_label(label.c_str())
                                                       : gtk_button_new_with_label(label.c_str());
        gtk_widget_add_css_class(button, "flat");
        gchar* action = nullptr;
        if (g_menu_item_get_attribute(i, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
          gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
          g_free(action);
        }
        gtk_box_append(GTK_BOX(bar), button);
      }
      g_object_unref(i);
    }
    end_run();
    return bar;
  }

 private:
  GMenuItem* item(const std::shared_ptr<MenuNode>& node) {
    const std::string label = literal_label(label_of(*node, product_));
    const std::string name = "i" + std::to_string(next_++);
    const std::string detailed = prefix_ + "." + name;
    GMenuItem* out = nullptr;
    if (node->type == Kind::Submenu) {
      GMenu* sub = menu(*node);
      out = g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(sub));
      g_object_unref(sub);
      // A submenu's action says only whether it opens.
      GSimpleAction* action = g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(FALSE));
      g_simple_action_set_enabled(action, node->enabled);
      g_action_map_add_action(G_ACTION_MAP(actions_), G_ACTION(action));
      g_object_unref(action);
      g_menu_item_set_attribute(out, "submenu-action", "s", detailed.c_str());
    } else {
      GSimpleAction* action =
          node->type == Kind::Check
              ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(node->checked))
              : g_simple_action_new(name.c_str(), nullptr);
      g_simple_action_set_enabled(action, node->enabled);
      g_signal_connect_data(
          action, "activate", G_CALLBACK(activated), new MenuClick{choice_, node, window_},
          [](gpointer p, GClosure*) { delete static_cast<MenuClick*>(p); }, GConnectFlags(0));
      g_action_map_add_action(G_ACTION_MAP(actions_), G_ACTION(action));
      g_object_unref(action);
      out = g_menu_item_new(label.c_str(), detailed.c_str());
      if (const auto& accelerator = node->accelerator) add_accelerator(out, *accelerator, detailed);
    }
    // GTK 4's menus (4.8) draw no icon beside a label: the model carries it
    // for a GTK that does.
    if (const auto& icon = node->icon) {
      if (GdkTexture* texture = texture_of(*icon)) {
        g_menu_item_set_icon(out, G_ICON(texture));
        g_object_unref(texture);
      }
    }
    return out;
  }

  // Shows the shortcut beside the item; a menu bar also takes its keys.
  void add_accelerator(GMenuItem* item, const Accelerator& accelerator, const std::string& action) {
    const auto [key, mods] = to_gtk(accelerator);
    if (!key) return;
    char* name = gtk_accelerator_name(key, mods);
    g_menu_item_set_attribute(item, "accel", "s", name);
    g_free(name);
    if (shortcuts_) {
      gtk_shortcut_controller_add_shortcut(
          shortcuts_, gtk_shortcut_new(gtk_keyval_trigger_new(key, mods), gtk_named_action_new(action.c_str())));
    }
  }

  std::string product_;
  std::string window_;
  MenuChoice choice_;
  std::string prefix_;
  GtkShortcutController* shortcuts_;  // the bar's, or null
  GSimpleActionGroup* actions_;
  unsigned next_ = 0;
};

constexpr const char* BAR_KEY = "shell-menu-bar";
constexpr const char* BAR_ACTIONS = "bar";
constexpr const char* POPUP_ACTIONS = "popup";

// Puts `bar` (or no bar) above the window's page, in place of the one it had.
void set_bar(WindowEntry& e, GtkWidget* bar) {
  if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(e.window), BAR_KEY))) {
    gtk_box_remove(e.box, old);
    g_object_set_data(G_OBJECT(e.window), BAR_KEY, nullptr);
  }
  if (!bar) return;
  gtk_box_prepend(e.box, bar);
  g_object_set_data(G_OBJECT(e.window), BAR_KEY, bar);
}

}  // namespace

void draw_menu_bar(AppCore& core, WindowEntry& e, const std::shared_ptr<MenuNode>& root, const MenuChoice& choice) {
  if (!root) return set_bar(e, nullptr);
  // Its items' shortcuts are the window's, before the page sees the keys,
  // as the window's own are (app_menu.cpp).
  GtkEventController* shortcuts = gtk_shortcut_controller_new();
  gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(shortcuts), GTK_SHORTCUT_SCOPE_MANAGED);
  gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_CAPTURE);
  Drawing drawing(core.config.package.product_name, e.spec.label, choice, BAR_ACTIONS,
                  GTK_SHORTCUT_CONTROLLER(shortcuts));
  GtkWidget* bar = drawing.bar(*root);
  gtk_widget_insert_action_group(bar, BAR_ACTIONS, drawing.actions());
  gtk_widget_add_controller(bar, shortcuts);
  set_bar(e, bar);
}

namespace {

// Where the pointer is over the window's page, in the page's coordinates.
graphene_point_t pointer_over(WindowEntry& e) {
  GtkNative* native = gtk_widget_get_native(GTK_WIDGET(e.view));
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  graphene_point_t at = GRAPHENE_POINT_INIT(0, 0);
  if (!surface) return at;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(e.view))));
  double x = 0, y = 0, dx = 0, dy = 0;
  if (!pointer || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) return at;
  // The surface may hold more than the window's widgets: a shadow of its own.
  gtk_native_get_surface_transform(native, &dx, &dy);
  const graphene_point_t in_native = GRAPHENE_POINT_INIT(float(x - dx), float(y - dy));
  if (!gtk_widget_compute_point(GTK_WIDGET(native), GTK_WIDGET(e.view), &in_native, &at)) return {};
  return at;
}

}  // namespace

Result<void> pop_up_menu(AppCore& core, const MenuNode& menu, const std::string& window,
                         const std::optional<MenuPoint>& point, const MenuChoice& choice) {
  WindowEntry* e = find_window(core, window);
  if (!e) return make_error(no_window_error(window));
  if (!gtk_widget_get_mapped(GTK_WIDGET(e->window))) return make_error("the window is not on screen");
  graphene_point_t at = GRAPHENE_POINT_INIT(0, 0);
  if (point) {
    const int s = point->physical ? gtk_widget_get_scale_factor(GTK_WIDGET(e->view)) : 1;
    at = GRAPHENE_POINT_INIT(float(point->x / s), float(point->y / s));
  } else {
    at = pointer_over(*e);
  }
  // The menu hangs from the overlay around the page, which lets it go with
  // the window should the window close first.
  graphene_point_t in_overlay = at;
  if (!gtk_widget_compute_point(GTK_WIDGET(e->view), GTK_WIDGET(e->overlay), &at, &in_overlay)) in_overlay = at;
  Drawing drawing(core.config.package.product_name, e->spec.label, choice, POPUP_ACTIONS, nullptr);
  GMenu* model = drawing.menu(menu);
  const GdkRectangle rect{int(in_overlay.x), int(in_overlay.y), 1, 1};
  pop_up_model(GTK_WIDGET(e->overlay), G_MENU_MODEL(model), POPUP_ACTIONS, drawing.actions(), rect, nullptr, nullptr);
  g_object_unref(model);
  return {};
}

}  // namespace shell
