// Menus live as libdbusmenu item trees from the start, so that exporting one
// over D-Bus is only a matter of handing its root to a server.
#include <algorithm>

#include "shell/app.h"
#include "shell/fatal.h"
#include "shell/gtk/menu_export.h"

namespace shell {
namespace {

// dbusmenu labels mark their access key with "_" and show "__" as one
// underscore; our labels are plain text.
std::string dbusmenu_label(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

void on_item_activated(DbusmenuMenuitem*, guint, gpointer data) {
  auto& item = *static_cast<MenuItemState*>(data);
  auto menu = item.parent.lock();
  auto core = item.core.lock();
  if (!menu || !core) return;
  const MenuEvent event{item.id};
  // The handler may change the menu; hold what we still need.
  auto handler = menu->on_event;
  if (handler) handler(event);
  core->dispatch(RunEvent{RunEvent::Kind::MenuEvent});
}

}  // namespace

MenuItemState::~MenuItemState() {
  if (node) {
    g_signal_handlers_disconnect_by_data(node, this);
    g_object_unref(node);
  }
}

MenuState::~MenuState() {
  // The items may outlive the menu and join another one.
  for (auto& item : items) dbusmenu_menuitem_child_delete(root, item->node);
  if (root) g_object_unref(root);
}

Result<MenuItem> MenuItem::create(const AppHandle& app, std::string id, std::string text, bool enabled,
                                  std::optional<std::string> accelerator) {
  if (!AppHandle::on_main_thread()) fatal("menu items are created on the main thread");
  if (accelerator && !accelerator->empty()) {
    return make_error("menu item \"" + id + "\": keyboard shortcuts in menus are not supported here");
  }
  auto state = std::make_shared<MenuItemState>();
  state->core = app.core().shared_from_this();
  state->id = std::move(id);
  state->text = std::move(text);
  state->enabled = enabled;
  state->node = dbusmenu_menuitem_new();
  dbusmenu_menuitem_property_set(state->node, DBUSMENU_MENUITEM_PROP_LABEL,
                                 dbusmenu_label(state->text).c_str());
  dbusmenu_menuitem_property_set_bool(state->node, DBUSMENU_MENUITEM_PROP_ENABLED, enabled);
  dbusmenu_menuitem_property_set_bool(state->node, DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
  g_signal_connect(state->node, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated),
                   state.get());
  return MenuItem(std::move(state));
}

const std::string& MenuItem::id() const { return state_->id; }
const std::string& MenuItem::text() const { return state_->text; }
bool MenuItem::enabled() const { return state_->enabled; }

Result<Menu> Menu::create(const AppHandle& app, std::vector<MenuItem> items) {
  if (!AppHandle::on_main_thread()) fatal("menus are created on the main thread");
  auto state = std::make_shared<MenuState>();
  state->core = app.core().shared_from_this();
  state->root = dbusmenu_menuitem_new();
  Menu menu(std::move(state));
  for (const auto& item : items) {
    if (auto r = menu.append(item); !r) return r.error();
  }
  return menu;
}

Result<void> Menu::append(const MenuItem& item) {
  if (!AppHandle::on_main_thread()) fatal("menus are changed on the main thread");
  auto& entry = item.state();
  if (!entry->parent.expired()) {
    return make_error("menu item \"" + entry->id + "\" is already in a menu");
  }
  entry->parent = state_;
  state_->items.push_back(entry);
  dbusmenu_menuitem_child_append(state_->root, entry->node);
  return {};
}

std::vector<MenuItem> Menu::items() const {
  std::vector<MenuItem> out;
  out.reserve(state_->items.size());
  for (const auto& entry : state_->items) out.emplace_back(entry);
  return out;
}

}  // namespace shell
