#include "shell/app_menu.h"

namespace shell {
namespace {

constexpr auto PRIMARY = Accelerator::Primary;
constexpr auto SHIFT = Accelerator::Shift;
constexpr auto ALT = Accelerator::Alt;

}  // namespace

std::vector<MenuSection> default_app_menu(const std::string& product) {
  const MenuEntry sep{MenuRole::Separator, "", std::nullopt};
  // Hide and Minimize carry no shortcut: Ctrl+H and Ctrl+M belong to text
  // editing (backspace and return in many input methods and editors).
  return {
      {product,
       {{MenuRole::About, "About " + product, std::nullopt},
        sep,
        {MenuRole::Services, "Services", std::nullopt},
        sep,
        {MenuRole::Hide, "Hide " + product, std::nullopt},
        {MenuRole::HideOthers, "Hide Others", std::nullopt},
        sep,
        {MenuRole::Quit, "Quit " + product, character_key(PRIMARY, 'q')}}},
      {"File", {{MenuRole::CloseWindow, "Close Window", character_key(PRIMARY, 'w')}}},
      {"Edit",
       {{MenuRole::Undo, "Undo", character_key(PRIMARY, 'z')},
        {MenuRole::Redo, "Redo", character_key(PRIMARY | SHIFT, 'z')},
        sep,
        {MenuRole::Cut, "Cut", character_key(PRIMARY, 'x')},
        {MenuRole::Copy, "Copy", character_key(PRIMARY, 'c')},
        {MenuRole::Paste, "Paste", character_key(PRIMARY, 'v')},
        {MenuRole::SelectAll, "Select All", character_key(PRIMARY, 'a')}}},
      {"View", {{MenuRole::ToggleFullScreen, "Toggle Full Screen", named_key(0, NamedKey::F11)}}},
      {"Window",
       {{MenuRole::Minimize, "Minimize", std::nullopt},
        {MenuRole::Zoom, "Zoom", std::nullopt},
        sep,
        {MenuRole::CloseWindow, "Close Window", character_key(PRIMARY, 'w')}}},
      {"Help", {}},
  };
}

const std::vector<WindowShortcut>& window_shortcuts() {
  using A = WindowAction;
  static const std::vector<WindowShortcut> table = {
      {A::Quit, character_key(PRIMARY, 'q')},
      {A::CloseWindow, character_key(PRIMARY, 'w')},
      {A::ToggleFullScreen, named_key(0, NamedKey::F11)},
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
  };
  return table;
}

}  // namespace shell
