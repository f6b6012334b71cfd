// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// Where menus show: a window's menu bar, the application's menu, a menu
// popped up over a page, a tray icon's menu (shell/tray.h). The backend
// draws each showing from the menu model, and draws the showings again
// when asked, on the next turn of the loop: never inside a click, which
// may be what changed the menu. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/menu_model.h"
#include "shell/result.h"

namespace shell {

class AppCore;

// Whoever changes a tree that may be shown calls this.
void redraw_menus_soon();

// Shows `menu` (a top-level menu) as `window`'s menu bar, in place of the
// one it had, for as long as the menu and the window last. Fails for a
// window that does not exist or has no room for a bar.
Result<void> show_menu_bar(AppCore& core, const std::shared_ptr<MenuNode>& menu, const std::string& window,
                           const MenuChoice& choice);
// Shows `menu` as the application's menu, as the platform shows one.
void show_app_menu(AppCore& core, const std::shared_ptr<MenuNode>& menu, const MenuChoice& choice);

// A point over a window's page, from its top left corner: in logical
// pixels, or in the screen's physical ones.
struct MenuPoint {
  double x = 0, y = 0;
  bool physical = false;
};
// Pops `menu` up over `window`'s page at `at`, or at the pointer; it goes
// when it closes. Fails for a window that does not exist or is not on
// screen.
Result<void> pop_up_menu(AppCore& core, const MenuNode& menu, const std::string& window,
                         const std::optional<MenuPoint>& at, const MenuChoice& choice);

}  // namespace shell
