// Internal to the Linux backends: menus as libdbusmenu trees, ready to be
// served as com.canonical.dbusmenu (a tray icon's menu).
#pragma once

#include <libdbusmenu-glib/menuitem.h>

#include <memory>

#include "shell/menu_state.h"

namespace shell {

// The root of the menu's tree, drawn now if the menu has none yet. The menu
// keeps it; its items act through the menu's choice.
DbusmenuMenuitem* dbusmenu_root(const std::shared_ptr<MenuState>& menu);

// Draws every menu that has a tree again, from its model.
void redraw_dbusmenus();

// A true-or-false property of an item of any tree (enabled, visible):
// dbusmenu leaves out properties that have their default, which is true.
bool dbusmenu_flag(DbusmenuMenuitem* item, const char* property);

}  // namespace shell
