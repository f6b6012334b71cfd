// The platform's default application menu: the standard items and their
// usual shortcuts. Backends show it the way their platform does (the macOS
// menu bar; on Linux the window's own shortcuts below stand in for it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/accelerator.h"
#include "shell/standard_items.h"

namespace shell {

// A standard item, with its label for the product.
struct MenuEntry {
  MenuRole role;
  std::string label;
  std::optional<Accelerator> shortcut;
};

struct MenuSection {
  std::string title;
  std::vector<MenuEntry> entries;
};

std::vector<MenuSection> default_app_menu(const std::string& product_name);

// What a window's own keys and mouse buttons do on a desktop without an
// application menu bar (the GNOME conventions for a single-window web app).
enum class WindowAction {
  Quit,
  CloseWindow,
  ToggleFullScreen,
  Back,
  Forward,
  Reload,
  ReloadBypassingCache,
  Find,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Print
};

struct WindowShortcut {
  WindowAction action;
  Accelerator accelerator;
};

// Every key the window takes for itself. None of them is a key that text
// editing in a page uses; the page's editors keep those.
const std::vector<WindowShortcut>& window_shortcuts();

}  // namespace shell
