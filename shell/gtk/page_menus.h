// Internal to the GTK backend: menus as pages make them. A page builds a
// tree of nodes; the tree is shown as GTK widgets (a window's menu bar, a
// context menu) or as a libdbusmenu tree (a tray icon's menu), and every
// showing is rebuilt from the tree when the page changes it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/page_bridge.h"
#include "shell/menu.h"
#include "shell/menu_model.h"

namespace shell::bridge {

// A node a page made: its own resource, which goes when the page closes it
// or its document goes away. Every node of a page's menus is one.
struct PageMenuNode final : MenuNode, Resource {
  static constexpr std::string_view KIND = "menu item";
  std::string_view kind() const override { return KIND; }
  Usage usage() const override {
    Usage u;
    (is_menu() ? u.menus : u.items) = 1;
    if (icon) u.pixels = std::uint64_t(icon->width) * icon->height;
    return u;
  }
  ~PageMenuNode() override;

  Document owner;
};

// Page menus hold only the page's own nodes.
inline const PageMenuNode& page_node(const MenuNode& node) { return static_cast<const PageMenuNode&>(node); }

std::string_view kind_name(MenuNode::Kind kind);

// Makes room in `window` for a menu bar above its web view, which must not
// have been put into the window yet.
void prepare_menu_bar_room(GtkWindow* window);

// A shell menu that shows `root` (a Menu node) and follows its changes, for
// a tray icon to export.
Menu tray_menu_for(Host& host, const std::shared_ptr<PageMenuNode>& root);

}  // namespace shell::bridge
