// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// The standard menu items: the commands every desktop application has
// (copy, minimise, quit...), which do their usual job wherever they show:
// in the default application menu, and among the items pages make.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/accelerator.h"

namespace shell {

class AppCore;

enum class MenuRole {
  Separator,
  About,
  Services,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  ToggleFullScreen,
  Minimise,
  Zoom,
  BringAllToFront
};

struct StandardItem {
  std::string_view name;   // as pages name it: "select_all"
  std::string_view label;  // as menus show it
  MenuRole role;
  std::optional<Accelerator> shortcut;
  bool names_product;  // the label goes on with the product's name: "Quit Quillon"
  bool mac_only;       // only the macOS application menu has it
};

// One row for each role.
std::span<const StandardItem> standard_items();
const StandardItem& standard_item(MenuRole role);
// The item pages call `name`, or null.
const StandardItem* find_standard_item(std::string_view name);
std::string label_of(const StandardItem& item, const std::string& product);

// Does the item's job for `window`, the window whose menu it was chosen
// from (or the one the menu belongs to); one that needs a window does
// nothing without it. The backend's; main thread only.
void perform_standard_item(AppCore& core, MenuRole role, const std::string& window);

}  // namespace shell
