#include "shell/gtk/menu_bars.h"

#include <vector>

#include "shell/gtk/backend.h"
#include "shell/linux/menu_dbus.h"
#include "shell/menu_places.h"

namespace shell {
namespace {

// A place where a menu shows for as long as it lasts: a window's menu bar.
struct MenuPlace {
  std::weak_ptr<AppCore> core;
  std::weak_ptr<MenuNode> root;
  std::string window;  // the window whose menu bar shows it
  MenuChoice choice;
};

std::vector<MenuPlace>& places() {
  static std::vector<MenuPlace> all;  // main thread only
  return all;
}

void redraw_now() {
  auto& all = places();
  for (auto it = all.begin(); it != all.end();) {
    auto core = it->core.lock();
    auto root = it->root.lock();
    WindowEntry* e = core ? find_window(*core, it->window) : nullptr;
    if (e) draw_menu_bar(*core, *e, root, it->choice);
    if (!e || !root) {
      it = all.erase(it);
      continue;
    }
    ++it;
  }
  redraw_dbusmenus();
}

void show_as_bar(AppCore& core, const std::shared_ptr<MenuNode>& root, WindowEntry& e, const MenuChoice& choice) {
  auto& all = places();
  // A window shows one menu bar: the newest one given to it.
  std::erase_if(all, [&](const MenuPlace& p) { return p.window == e.spec.label; });
  all.push_back(MenuPlace{core.shared_from_this(), root, e.spec.label, choice});
  draw_menu_bar(core, e, root, choice);
}

}  // namespace

bool has_menu_bar_room(const WindowEntry& e) { return e.spec.room_for_menu_bar; }

void choose(const MenuClick& click, std::optional<bool> now_checked) {
  // The choice may change the menu, and this item and its click with it.
  const MenuClick kept = click;
  if (auto node = kept.node.lock()) kept.choice(node, kept.window, now_checked);
}

std::string no_window_error(const std::string& window) { return "no window labelled \"" + window + "\""; }

void redraw_menus_soon() {
  static bool pending = false;  // main thread only
  if (pending) return;
  pending = true;
  g_idle_add(
      [](gpointer) -> gboolean {
        pending = false;
        redraw_now();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

Result<void> show_menu_bar(AppCore& core, const std::shared_ptr<MenuNode>& menu, const std::string& window,
                           const MenuChoice& choice) {
  WindowEntry* e = find_window(core, window);
  if (!e) return make_error(no_window_error(window));
  if (!has_menu_bar_room(*e)) return make_error("this window cannot show a menu bar");
  show_as_bar(core, menu, *e, choice);
  return {};
}

void show_app_menu(AppCore& core, const std::shared_ptr<MenuNode>& menu, const MenuChoice& choice) {
  // Linux has no menu bar of the application's own: the application menu
  // is the menu bar of every window.
  for (const auto& [label, entry] : core.backend->windows) {
    if (has_menu_bar_room(*entry)) show_as_bar(core, menu, *entry, choice);
  }
}

}  // namespace shell
