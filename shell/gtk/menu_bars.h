// Internal to the GTK toolkits: the windows' menu bars, the part both
// share. It keeps which menu each window's bar shows, for as long as the
// menu and the window last, and draws the bars again on a redraw; each
// toolkit's menu_places.cpp draws one bar and pops menus up. Main thread
// only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/menu_model.h"

namespace shell {

class AppCore;
struct WindowEntry;

// The toolkit's: draws `root` as `e`'s menu bar in place of the one it had,
// or no bar for no root.
void draw_menu_bar(AppCore& core, WindowEntry& e, const std::shared_ptr<MenuNode>& root, const MenuChoice& choice);
// Whether `e` was made with room for a menu bar (its WindowSpec's
// room_for_menu_bar); a window without shows none.
bool has_menu_bar_room(const WindowEntry& e);

// What choosing a drawn item does: the choice for its node, in its window.
struct MenuClick {
  MenuChoice choice;
  std::weak_ptr<MenuNode> node;
  std::string window;
};
// Makes the click's choice, if its node is still there.
void choose(const MenuClick& click, std::optional<bool> now_checked);

// The error for a menu asked of a window that does not exist.
std::string no_window_error(const std::string& window);

}  // namespace shell
