// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// Internal: what stands behind the Menu and MenuItem handles, for the
// backends that draw menus and for the page bridge. A menu is a tree of
// the menu model; a backend draws it when something shows it (a tray icon)
// and keeps its drawing here. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/menu_model.h"

namespace shell {

class AppCore;
class Menu;        // shell/menu.h, the handle over a MenuState
struct MenuEvent;  // shell/menu.h
struct MenuState;
struct MenuDrawing;  // the backend's

struct MenuItemState {
  std::shared_ptr<MenuNode> node;
  std::weak_ptr<MenuState> parent;  // the menu holding the item, if any
};

struct MenuState {
  std::weak_ptr<AppCore> core;
  std::shared_ptr<MenuNode> root;                     // a top-level menu
  std::vector<std::shared_ptr<MenuItemState>> items;  // those added through handles, in order
  MenuChoice on_choice;
  // Set by whatever shows the menu; empty while nothing does.
  std::function<void(const MenuEvent&)> on_event;
  bool shown = false;
  std::shared_ptr<MenuDrawing> drawing;  // once a backend has drawn it
  // A tree made through the handles changes only through them, and they
  // mark the drawing stale; one made elsewhere (a page's) may change at any
  // time, so it is drawn again whenever menus are.
  bool own_tree = true;
  bool stale = false;
};

// A menu showing a tree made elsewhere (by a page), whose choices go to
// `choice` rather than to the menu's event handler. Main thread only.
Menu menu_of_tree(AppCore& core, std::shared_ptr<MenuNode> root, MenuChoice choice);

}  // namespace shell
