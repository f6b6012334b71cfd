#include "shell/app_menu.h"

namespace shell {

std::vector<MenuSection> default_app_menu(const std::string& product) {
  const MenuEntry sep{MenuRole::Separator, "", ""};
  return {
      {product,
       {{MenuRole::About, "About " + product, ""},
        sep,
        {MenuRole::Services, "Services", ""},
        sep,
        {MenuRole::Hide, "Hide " + product, "<Primary>h"},
        {MenuRole::HideOthers, "Hide Others", "<Primary><Alt>h"},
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
       {{MenuRole::Minimize, "Minimize", "<Primary>m"},
        {MenuRole::Zoom, "Zoom", ""},
        sep,
        {MenuRole::CloseWindow, "Close Window", "<Primary>w"}}},
      {"Help", {}},
  };
}

}  // namespace shell
