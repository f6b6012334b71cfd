#include "shell/app_menu.h"

namespace shell {

std::vector<MenuSection> default_app_menu(const std::string& product) {
  const MenuEntry sep{MenuRole::Separator, "", ""};
  // Hide and Minimize carry no shortcut: Ctrl+H and Ctrl+M belong to text
  // editing (backspace and return in many input methods and editors).
  return {
      {product,
       {{MenuRole::About, "About " + product, ""},
        sep,
        {MenuRole::Services, "Services", ""},
        sep,
        {MenuRole::Hide, "Hide " + product, ""},
        {MenuRole::HideOthers, "Hide Others", ""},
        sep,
        {MenuRole::Quit, "Quit " + product, "<Primary>q"}}},
      {"File", {{MenuRole::CloseWindow, "Close Window", "<Primary>w"}}},
      {"Edit",
       {{MenuRole::Undo, "Undo", "<Primary>z"},
        {MenuRole::Redo, "Redo", "<Primary><Shift>z"},
        sep,
        {MenuRole::Cut, "Cut", "<Primary>x"},
        {MenuRole::Copy, "Copy", "<Primary>c"},
        {MenuRole::Paste, "Paste", "<Primary>v"},
        {MenuRole::SelectAll, "Select All", "<Primary>a"}}},
      {"View", {{MenuRole::ToggleFullScreen, "Toggle Full Screen", "F11"}}},
      {"Window",
       {{MenuRole::Minimize, "Minimize", ""},
        {MenuRole::Zoom, "Zoom", ""},
        sep,
        {MenuRole::CloseWindow, "Close Window", "<Primary>w"}}},
      {"Help", {}},
  };
}

const std::vector<WindowShortcut>& window_shortcuts() {
  using A = WindowAction;
  static const std::vector<WindowShortcut> table = {
      {A::Quit, "<Primary>q"},
      {A::CloseWindow, "<Primary>w"},
      {A::ToggleFullScreen, "F11"},
      {A::Back, "<Alt>Left"},
      {A::Back, "Back"},  // XF86Back
      {A::Forward, "<Alt>Right"},
      {A::Forward, "Forward"},  // XF86Forward
      {A::Reload, "F5"},
      {A::Reload, "<Primary>r"},
      {A::Reload, "Reload"},  // XF86Reload
      {A::ReloadBypassingCache, "<Primary><Shift>r"},
      {A::ReloadBypassingCache, "<Primary>F5"},
      {A::Find, "<Primary>f"},
      // Ctrl+plus is Ctrl+Shift+equal on most layouts; take both, and the keypad.
      {A::ZoomIn, "<Primary>plus"},
      {A::ZoomIn, "<Primary>equal"},
      {A::ZoomIn, "<Primary><Shift>plus"},
      {A::ZoomIn, "<Primary><Shift>equal"},
      {A::ZoomIn, "<Primary>KP_Add"},
      {A::ZoomOut, "<Primary>minus"},
      {A::ZoomOut, "<Primary><Shift>minus"},
      {A::ZoomOut, "<Primary><Shift>underscore"},
      {A::ZoomOut, "<Primary>KP_Subtract"},
      {A::ZoomReset, "<Primary>0"},
      {A::ZoomReset, "<Primary>KP_0"},
  };
  return table;
}

}  // namespace shell
