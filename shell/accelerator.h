// Keyboard shortcuts, as menus and windows take them: modifiers and one key,
// independent of how any platform names them. Pages write them as text
// ("CmdOrCtrl+Shift+Q"); each backend turns the value into its own terms.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace shell {

// Keys that type no character. The last few have no name in the grammar:
// only the shell's own tables use them.
enum class NamedKey : std::uint8_t {
  None,
  Enter,
  Tab,
  Escape,
  Backspace,
  Delete,
  Insert,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  F13,
  F14,
  F15,
  F16,
  F17,
  F18,
  F19,
  F20,
  F21,
  F22,
  F23,
  F24,
  KeypadAdd,
  KeypadSubtract,
  Keypad0,
  BrowserBack,
  BrowserForward,
  BrowserRefresh
};

struct Accelerator {
  enum Modifier : std::uint8_t {
    // The platform's own shortcut key: Command on macOS, Control elsewhere.
    // "Cmd" means it too, so a page written for macOS works unchanged.
    Primary = 1,
    Control = 2,  // Control everywhere
    Alt = 4,      // Option on macOS
    Shift = 8,
    Super = 16,  // the logo key; Command on macOS
  };
  std::uint8_t modifiers = 0;
  // The key: either the character it types (ASCII letters in lower case;
  // a backend folds the case of others as its platform does) or a key that
  // types none. Exactly one of the two is set.
  char32_t character = 0;
  NamedKey named = NamedKey::None;

  bool operator==(const Accelerator&) const = default;
};

constexpr Accelerator character_key(std::uint8_t modifiers, char32_t character) {
  return {modifiers, character, NamedKey::None};
}
constexpr Accelerator named_key(std::uint8_t modifiers, NamedKey key) { return {modifiers, 0, key}; }

// Reads "Modifier+...+Key": modifiers in any case and order (CmdOrCtrl,
// CommandOrControl, Cmd, Command, Ctrl, Control, Alt, Option, Shift, Super,
// Meta), then one key: a single character, a name (Enter, Return, Space,
// Tab, Escape, Esc, Backspace, Delete, Insert, Up, Down, Left, Right, Home,
// End, PageUp, PageDown, Plus, Minus, Comma, Period) or F1 to F24. "Ctrl++"
// is Control and the plus key. Nothing for anything else.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace shell
