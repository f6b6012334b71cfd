// What the GTK 4 backend does not draw yet. Each part leaves this file as
// it is written; until then it does nothing visible.
#include "shell/bridge_host.h"
#include "shell/gtk4/window_parts.h"
#include "shell/menu_places.h"
#include "shell/standard_items.h"

namespace shell {

void install_app_menu(AppCore&, WindowEntry&) {}
void perform_standard_item(AppCore&, MenuRole, const std::string&) {}
void redraw_menus_soon() {}
Result<void> show_menu_bar(AppCore&, const std::shared_ptr<MenuNode>&, const std::string&, const MenuChoice&) {
  return make_error("menu bars are not drawn yet");
}
void show_app_menu(AppCore&, const std::shared_ptr<MenuNode>&, const MenuChoice&) {}
Result<void> pop_up_menu(AppCore&, const MenuNode&, const std::string&, const std::optional<MenuPoint>&,
                         const MenuChoice&) {
  return make_error("menus are not drawn yet");
}

}  // namespace shell
