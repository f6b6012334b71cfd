// Menus as libdbusmenu item trees, which a tray icon serves over D-Bus as
// com.canonical.dbusmenu. A tree is drawn from the menu's model when it is
// first asked for, and drawn again in place when menus are redrawn and its
// model may have changed, so the server that holds its root sends the host
// the new layout. One that has not changed is left alone: a host showing it
// keeps what it shows.
#include "shell/linux/menu_dbus.h"

#include <vector>

#include "shell/app_core.h"
#include "shell/linux/toolkit.h"

namespace shell {

struct MenuDrawing {
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();  // our reference
  ~MenuDrawing() { g_object_unref(root); }
};

namespace {

using Kind = MenuNode::Kind;

std::vector<std::weak_ptr<MenuState>>& drawn() {
  static std::vector<std::weak_ptr<MenuState>> all;  // main thread only
  return all;
}

struct Click {
  std::weak_ptr<MenuState> menu;
  std::weak_ptr<MenuNode> node;
};

void chosen(DbusmenuMenuitem*, guint, gpointer data) {
  auto& click = *static_cast<Click*>(data);
  auto menu = click.menu.lock();
  auto node = click.node.lock();
  if (!menu || !node) return;
  // The choice may change the menu; hold what it needs.
  auto choice = menu->on_choice;
  if (choice) choice(node, "", std::nullopt);
}

DbusmenuMenuitem* dbus_item(const std::string& product, const std::weak_ptr<MenuState>& menu,
                            const std::shared_ptr<MenuNode>& node) {
  DbusmenuMenuitem* item = dbusmenu_menuitem_new();
  if (node->type == Kind::Standard && node->role == MenuRole::Separator) {
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    return item;
  }
  std::string label;
  for (char c : label_of(*node, product)) {
    if (c == '_') label += '_';  // dbusmenu's access-key marker, doubled to show as itself
    label += c;
  }
  dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, label.c_str());
  dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, node->enabled);
  dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
  if (node->type == Kind::Check) {
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
    dbusmenu_menuitem_property_set_int(
        item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
        node->checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
  }
  if (const auto& icon = node->icon) {
    const auto png = toolkit::png_of(*icon);
    if (!png.empty()) {
      dbusmenu_menuitem_property_set_byte_array(item, DBUSMENU_MENUITEM_PROP_ICON_DATA, png.data(), png.size());
    }
  }
  const std::string key = node->accelerator ? toolkit::key_name(*node->accelerator) : std::string();
  if (const auto& accelerator = node->accelerator; accelerator && !key.empty()) {
    // Primary is Control on the desktops this backend runs on.
    const auto m = accelerator->modifiers;
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
    if (m & (Accelerator::Primary | Accelerator::Control)) {
      g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_CONTROL);
    }
    if (m & Accelerator::Alt) g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_ALT);
    if (m & Accelerator::Shift) g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_SHIFT);
    if (m & Accelerator::Super) g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_SUPER);
    g_variant_builder_add(&keys, "s", key.c_str());
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&all, g_variant_builder_end(&keys));
    dbusmenu_menuitem_property_set_variant(item, DBUSMENU_MENUITEM_PROP_SHORTCUT, g_variant_builder_end(&all));
  }
  if (node->type == Kind::Submenu) {
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY, DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
    for (const auto& child : node->children) {
      DbusmenuMenuitem* c = dbus_item(product, menu, child);
      dbusmenu_menuitem_child_append(item, c);
      g_object_unref(c);
    }
  } else {
    g_signal_connect_data(
        item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(chosen), new Click{menu, node},
        [](gpointer p, GClosure*) { delete static_cast<Click*>(p); }, GConnectFlags(0));
  }
  return item;
}

void draw(MenuState& menu, const std::weak_ptr<MenuState>& weak) {
  DbusmenuMenuitem* root = menu.drawing->root;
  GList* old = dbusmenu_menuitem_take_children(root);
  for (GList* l = old; l; l = l->next) g_object_unref(l->data);
  g_list_free(old);
  auto core = menu.core.lock();
  if (!core) return;
  for (const auto& child : menu.root->children) {
    DbusmenuMenuitem* c = dbus_item(core->config.package.product_name, weak, child);
    dbusmenu_menuitem_child_append(root, c);
    g_object_unref(c);
  }
}

}  // namespace

DbusmenuMenuitem* dbusmenu_root(const std::shared_ptr<MenuState>& menu) {
  if (!menu->drawing) {
    menu->drawing = std::make_shared<MenuDrawing>();
    draw(*menu, menu);
    drawn().push_back(menu);
  }
  return menu->drawing->root;
}

bool dbusmenu_flag(DbusmenuMenuitem* item, const char* property) {
  return !dbusmenu_menuitem_property_exist(item, property) || dbusmenu_menuitem_property_get_bool(item, property);
}

void redraw_dbusmenus() {
  auto& all = drawn();
  std::erase_if(all, [](const std::weak_ptr<MenuState>& m) { return m.expired(); });
  for (const auto& weak : all) {
    auto menu = weak.lock();
    if (!menu || (menu->own_tree && !menu->stale)) continue;
    menu->stale = false;
    draw(*menu, weak);
  }
}

}  // namespace shell
