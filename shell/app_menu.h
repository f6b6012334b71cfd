// The platform's default application menu: the standard items and their
// usual shortcuts. Backends show it the way their platform does (the macOS
// menu bar; on Linux the shortcuts are bound on every window).
#pragma once

#include <string>
#include <vector>

namespace shell {

enum class MenuRole {
  About, Services, Hide, HideOthers, Quit, CloseWindow, Undo, Redo, Cut, Copy, Paste,
  SelectAll, ToggleFullScreen, Minimize, Zoom, Separator,
};

struct MenuEntry {
  MenuRole role;
  std::string label;
  std::string shortcut;  // GTK accelerator syntax; empty for none
};

struct MenuSection {
  std::string title;
  std::vector<MenuEntry> entries;
};

std::vector<MenuSection> default_app_menu(const std::string& product_name);

}  // namespace shell
