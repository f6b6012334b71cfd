// Menus and their items, as the tray shows them. Menu and MenuItem are
// handles over the menu model (shell/menu_model.h): copies share one item
// or menu, which lives as long as a handle or a menu that holds it.
//
// Threading: menus are made and changed on the main thread; their events are
// delivered there too.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace shell {

class AppHandle;
struct MenuItemState;  // shell/menu_state.h
struct MenuState;      // shell/menu_state.h

// The user chose an item: `id` is the item's own id, exactly as given.
struct MenuEvent {
  std::string id;
};

class MenuItem {
 public:
  // A plain item with a text label, shown as written (no access-key
  // markup). `accelerator` is a keyboard shortcut as parse_accelerator()
  // reads it ("Ctrl+Q"); one it cannot read is an error, and an empty one
  // is none. Main thread only.
  static Result<MenuItem> create(const AppHandle& app, std::string id, std::string text, bool enabled,
                                 std::optional<std::string> accelerator = std::nullopt);

  const std::string& id() const;
  const std::string& text() const;
  bool enabled() const;

  // Internal: for the backends and the bridge.
  explicit MenuItem(std::shared_ptr<MenuItemState> state) : state_(std::move(state)) {}
  const std::shared_ptr<MenuItemState>& state() const { return state_; }

 private:
  std::shared_ptr<MenuItemState> state_;
};

class Menu {
 public:
  // A menu holding `items` in that order. An item sits in one menu at a
  // time: one that is already in a menu, or given twice, is an error.
  // Main thread only.
  static Result<Menu> create(const AppHandle& app, const std::vector<MenuItem>& items);

  Result<void> append(const MenuItem& item);
  std::vector<MenuItem> items() const;

  // Internal: for the backends and the bridge.
  explicit Menu(std::shared_ptr<MenuState> state) : state_(std::move(state)) {}
  const std::shared_ptr<MenuState>& state() const { return state_; }

 private:
  std::shared_ptr<MenuState> state_;
};

}  // namespace shell
