// Internal to the page bridge: menus as pages make them. Each node of a
// page's menus is a resource of the page and a node of the menu model, and
// every showing of its menus is drawn again when the page changes them.
#pragma once

#include <memory>

#include "shell/bridge_host.h"
#include "shell/menu.h"
#include "shell/menu_model.h"

namespace shell::bridge {

// A node a page made: it goes when the page closes it or its document goes
// away, and with it from every menu that shows it.
struct PageMenuNode final : MenuNode, Resource {
  static constexpr std::string_view KIND = "menu item";
  std::string_view kind() const override { return KIND; }
  Usage usage() const override {
    Usage u;
    (is_menu() ? u.menus : u.items) = 1;
    u.bytes = id.size() + text.size();
    if (icon) u.pixels = std::uint64_t(icon->width) * icon->height;
    return u;
  }
  ~PageMenuNode() override;

  Document owner;
};

// A shell menu that shows `root` (a menu or submenu of the page's) and
// follows its changes, for a tray icon to show.
Menu tray_menu_for(Host& host, const std::shared_ptr<PageMenuNode>& root);

}  // namespace shell::bridge
