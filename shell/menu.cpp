/*
 * Builds menus and their items as handles over shared state. A menu keeps two lists in step: the
 * item states that callers get back, and the nodes under its root. A choice enters through
 * on_choice, goes to the on_event handler of whatever shows the menu, and then to the core as a
 * run event. Creating or appending off the main thread is fatal.
 */
#include "shell/menu.h"

#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/fatal.h"
#include "shell/menu_places.h"
#include "shell/menu_state.h"

namespace shell {

Result<MenuItem> MenuItem::create(const AppHandle&, std::string id, std::string text, bool enabled,
                                  std::optional<std::string> accelerator) {
  if (!AppHandle::on_main_thread()) fatal("menu items are created on the main thread");
  auto node = std::make_shared<MenuNode>(MenuNode::Kind::Item);
  // An empty accelerator counts as none. Parsing comes before the moves below because the error
  // message still needs `id`.
  if (accelerator && !accelerator->empty()) {
    node->accelerator = parse_accelerator(*accelerator);
    if (!node->accelerator) return make_error("menu item \"" + id + "\": invalid accelerator \"" + *accelerator + "\"");
  }
  node->id = std::move(id);
  node->text = std::move(text);
  node->enabled = enabled;
  auto state = std::make_shared<MenuItemState>();
  state->node = std::move(node);
  return MenuItem(std::move(state));
}

const std::string& MenuItem::id() const { return state_->node->id; }
const std::string& MenuItem::text() const { return state_->node->text; }
bool MenuItem::enabled() const { return state_->node->enabled; }

namespace {

std::shared_ptr<MenuState> new_menu(AppCore& core, std::shared_ptr<MenuNode> root) {
  if (!AppHandle::on_main_thread()) fatal("menus are created on the main thread");
  auto state = std::make_shared<MenuState>();
  state->core = core.shared_from_this();
  state->root = std::move(root);
  return state;
}

}  // namespace

// Wraps a tree that is already built and hands choices straight to `choice`. The tree's nodes are
// not copied into `items`, so on_event and the run event play no part unless `choice` brings them
// in.
Menu menu_of_tree(AppCore& core, std::shared_ptr<MenuNode> root, MenuChoice choice) {
  auto state = new_menu(core, std::move(root));
  state->on_choice = std::move(choice);
  state->own_tree = false;
  return Menu(std::move(state));
}

Result<Menu> Menu::create(const AppHandle& app, const std::vector<MenuItem>& items) {
  // The state owns this callback, so the capture is weak: a shared one would be a cycle that keeps
  // the menu alive for good.
  Menu menu(new_menu(app.core(), std::make_shared<MenuNode>(MenuNode::Kind::Menu)));
  // A chosen item reaches whatever shows the menu, and then the run handler.
  menu.state()->on_choice = [weak = std::weak_ptr<MenuState>(menu.state())](const std::shared_ptr<MenuNode>& item,
                                                                            const std::string&, std::optional<bool>) {
    auto menu = weak.lock();
    auto core = menu ? menu->core.lock() : nullptr;
    if (!core) return;
    const MenuEvent event{item->id};
    // The handler may change the menu; hold what we still need.
    auto handler = menu->on_event;
    if (handler) handler(event);
    core->dispatch(RunEvent{RunEvent::Kind::MenuEvent});
  };
  for (const auto& item : items) {
    // An item listed twice fails on its second append. The partial menu is then dropped, which
    // frees the items already added for use elsewhere.
    if (auto r = menu.append(item); !r) return r.error();
  }
  return menu;
}

Result<void> Menu::append(const MenuItem& item) {
  if (!AppHandle::on_main_thread()) fatal("menus are changed on the main thread");
  auto& entry = item.state();
  // The link to the parent is weak, so an item whose menu has been destroyed can be appended
  // again.
  if (!entry->parent.expired()) {
    return make_error("menu item \"" + entry->node->id + "\" is already in a menu");
  }
  entry->parent = state_;
  state_->items.push_back(entry);
  state_->root->children.push_back(entry->node);
  if (state_->drawing) {
    state_->stale = true;
    redraw_menus_soon();
  }
  return {};
}

std::vector<MenuItem> Menu::items() const {
  std::vector<MenuItem> out;
  out.reserve(state_->items.size());
  for (const auto& entry : state_->items) out.emplace_back(entry);
  return out;
}

}  // namespace shell
