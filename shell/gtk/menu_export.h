// Internal to the GTK backend: how menus are held, so that whatever shows a
// menu (the tray) can export it and hear its events. A menu is a tree of
// libdbusmenu items, ready to be served as com.canonical.dbusmenu.
#pragma once

#include <libdbusmenu-glib/menuitem.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_core.h"
#include "shell/menu.h"

namespace shell {

struct MenuItemState {
  std::weak_ptr<AppCore> core;
  std::string id;
  std::string text;
  bool enabled = true;
  DbusmenuMenuitem* node = nullptr;  // our reference
  std::weak_ptr<MenuState> parent;   // the menu holding the item, if any
  ~MenuItemState();
};

struct MenuState {
  std::weak_ptr<AppCore> core;
  DbusmenuMenuitem* root = nullptr;  // our reference
  std::vector<std::shared_ptr<MenuItemState>> items;
  // Set by whatever shows the menu; empty while nothing does.
  std::function<void(const MenuEvent&)> on_event;
  bool shown = false;
  ~MenuState();
};

}  // namespace shell
