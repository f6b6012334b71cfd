/*
 * Builds two tables from the standard items: the menu's sections, labelled for a product, and the
 * keys a window handles itself. Quit, close and full screen take their keys from the same standard
 * items in both, so a change there reaches the menu and the window alike. The other window keys
 * are spelled out here.
 */
#include "shell/app_menu.h"

#include "shell/fatal.h"

namespace shell {
namespace {

constexpr auto PRIMARY = Accelerator::Primary;
constexpr auto SHIFT = Accelerator::Shift;
constexpr auto ALT = Accelerator::Alt;

// For items whose shortcut the window table cannot do without: a missing one is fatal, whereas the
// menu simply carries the empty optional along.
Accelerator standard_shortcut(MenuRole role) {
  const auto& shortcut = standard_item(role).shortcut;
  if (!shortcut) fatal("the standard item has a shortcut");
  return *shortcut;
}

}  // namespace

std::vector<MenuSection> default_app_menu(const std::string& product) {
  // Captures `product` by reference, which holds because the lambda is used only before the
  // function returns.
  const auto section = [&](std::string title, std::initializer_list<MenuRole> roles) {
    MenuSection s{std::move(title), {}};
    for (MenuRole role : roles) {
      const auto& item = standard_item(role);
      s.entries.push_back({role, label_of(item, product), item.shortcut});
    }
    return s;
  };
  using R = MenuRole;
  // Order here is the order of the sections and their entries. CloseWindow appears under both File
  // and Window, and Help has a title but no entries.
  return {
      section(product,
              {R::About, R::Separator, R::Services, R::Separator, R::Hide, R::HideOthers, R::Separator, R::Quit}),
      section("File", {R::CloseWindow}),
      section("Edit", {R::Undo, R::Redo, R::Separator, R::Cut, R::Copy, R::Paste, R::SelectAll}),
      section("View", {R::ToggleFullScreen}),
      section("Window", {R::Minimise, R::Zoom, R::Separator, R::CloseWindow}),
      section("Help", {}),
  };
}

const std::vector<WindowShortcut>& window_shortcuts() {
  using A = WindowAction;
  // Built once, on the first call, so the returned reference stays valid for later callers.
  // Several rows may name one action, and modifiers tell rows apart: F5 alone reloads, while
  // PRIMARY with F5 bypasses the cache.
  static const std::vector<WindowShortcut> table = {
      {A::Quit, standard_shortcut(MenuRole::Quit)},
      {A::CloseWindow, standard_shortcut(MenuRole::CloseWindow)},
      {A::ToggleFullScreen, standard_shortcut(MenuRole::ToggleFullScreen)},
      {A::Back, named_key(ALT, NamedKey::Left)},
      {A::Back, named_key(0, NamedKey::BrowserBack)},  // XF86Back
      {A::Forward, named_key(ALT, NamedKey::Right)},
      {A::Forward, named_key(0, NamedKey::BrowserForward)},  // XF86Forward
      {A::Reload, named_key(0, NamedKey::F5)},
      {A::Reload, character_key(PRIMARY, 'r')},
      {A::Reload, named_key(0, NamedKey::BrowserRefresh)},  // XF86Reload
      {A::ReloadBypassingCache, character_key(PRIMARY | SHIFT, 'r')},
      {A::ReloadBypassingCache, named_key(PRIMARY, NamedKey::F5)},
      {A::Find, character_key(PRIMARY, 'f')},
      // Ctrl+plus is Ctrl+Shift+equal on most layouts; take both, and the keypad.
      {A::ZoomIn, character_key(PRIMARY, '+')},
      {A::ZoomIn, character_key(PRIMARY, '=')},
      {A::ZoomIn, character_key(PRIMARY | SHIFT, '+')},
      {A::ZoomIn, character_key(PRIMARY | SHIFT, '=')},
      {A::ZoomIn, named_key(PRIMARY, NamedKey::KeypadAdd)},
      {A::ZoomOut, character_key(PRIMARY, '-')},
      {A::ZoomOut, character_key(PRIMARY | SHIFT, '-')},
      {A::ZoomOut, character_key(PRIMARY | SHIFT, '_')},
      {A::ZoomOut, named_key(PRIMARY, NamedKey::KeypadSubtract)},
      {A::ZoomReset, character_key(PRIMARY, '0')},
      {A::ZoomReset, named_key(PRIMARY, NamedKey::Keypad0)},
      {A::Print, character_key(PRIMARY, 'p')},
  };
  return table;
}

}  // namespace shell
