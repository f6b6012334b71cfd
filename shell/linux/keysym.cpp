/*
 * Turns a named key into its X keysym: function keys by arithmetic, the others by a linear search
 * of a fixed table that is built once.
 */
#include "shell/linux/keysym.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <utility>

namespace shell {

std::uint32_t keysym_of(NamedKey key) {
  // X numbers F1 to F24 without a gap, and NamedKey must declare them in the same unbroken order:
  // F5 is 4 past F1, so it gives XK_F1 + 4.
  if (key >= NamedKey::F1 && key <= NamedKey::F24) return XK_F1 + std::uint32_t(int(key) - int(NamedKey::F1));
  static const std::pair<NamedKey, std::uint32_t> KEYSYMS[] = {
      {NamedKey::Enter, XK_Return},
      {NamedKey::Tab, XK_Tab},
      {NamedKey::Escape, XK_Escape},
      {NamedKey::Backspace, XK_BackSpace},
      {NamedKey::Delete, XK_Delete},
      {NamedKey::Insert, XK_Insert},
      {NamedKey::Up, XK_Up},
      {NamedKey::Down, XK_Down},
      {NamedKey::Left, XK_Left},
      {NamedKey::Right, XK_Right},
      {NamedKey::Home, XK_Home},
      {NamedKey::End, XK_End},
      {NamedKey::PageUp, XK_Page_Up},
      {NamedKey::PageDown, XK_Page_Down},
      {NamedKey::KeypadAdd, XK_KP_Add},
      {NamedKey::KeypadSubtract, XK_KP_Subtract},
      {NamedKey::Keypad0, XK_KP_0},
      {NamedKey::BrowserBack, XF86XK_Back},
      {NamedKey::BrowserForward, XF86XK_Forward},
      {NamedKey::BrowserRefresh, XF86XK_Reload},
  };
  for (const auto& [named, value] : KEYSYMS) {
    if (named == key) return value;
  }
  return 0;
}

}  // namespace shell
