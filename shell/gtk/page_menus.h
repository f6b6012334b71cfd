// Internal to the GTK backend: menus as pages make them. A page builds a
// tree of nodes; the tree is shown as GTK widgets (a window's menu bar, a
// context menu) or as a libdbusmenu tree (a tray icon's menu), and every
// showing is rebuilt from the tree when the page changes it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/accelerator.h"
#include "shell/gtk/page_bridge.h"
#include "shell/image.h"
#include "shell/menu.h"
#include "shell/standard_items.h"

namespace shell::bridge {

struct MenuNode final : Resource, std::enable_shared_from_this<MenuNode> {
  enum class Kind { Menu, Submenu, Item, Check, Icon, Predefined };
  static constexpr std::string_view KIND = "menu item";
  std::string_view kind() const override { return KIND; }
  Usage usage() const override {
    Usage u;
    (type == Kind::Menu || type == Kind::Submenu ? u.menus : u.items) = 1;
    if (icon) u.pixels = std::uint64_t(icon->width) * icon->height;
    return u;
  }
  ~MenuNode() override;

  Kind type = Kind::Item;
  Document owner;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::optional<Image> icon;
  MenuRole role = MenuRole::Separator;  // Kind::Predefined
  std::vector<std::shared_ptr<MenuNode>> children;  // Menu and Submenu only
};

std::string_view kind_name(MenuNode::Kind kind);

// Makes room in `window` for a menu bar above its web view, which must not
// have been put into the window yet.
void prepare_menu_bar_room(GtkWindow* window);

// A shell menu that shows `root` (a Menu node) and follows its changes, for
// a tray icon to export.
Menu tray_menu_for(Host& host, const std::shared_ptr<MenuNode>& root);

}  // namespace shell::bridge
