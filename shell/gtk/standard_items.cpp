// What the standard items do here: editing commands go to the window's
// page, window commands to the window. The ones only macOS has do nothing.
#include "shell/standard_items.h"

#include "shell/gtk/backend.h"
#include "shell/gtk/compat.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {

void perform_standard_item(AppCore& core, MenuRole role, const std::string& window) {
  if (role == MenuRole::Quit) return AppHandle(core.shared_from_this()).exit(0);
  WindowEntry* e = find_window(core, window);
  if (!e) return;
  if (const char* command = editing_command(role)) return webkit_web_view_execute_editing_command(e->view, command);
  switch (role) {
    case MenuRole::Minimise:
    case MenuRole::Hide:
      return gtk::minimise(e->window);
    case MenuRole::Zoom:
      return gtk_window_is_maximized(e->window) ? gtk_window_unmaximize(e->window) : gtk_window_maximize(e->window);
    case MenuRole::ToggleFullScreen:
      return gtk::is_fullscreen(e->window) ? gtk_window_unfullscreen(e->window) : gtk_window_fullscreen(e->window);
    case MenuRole::CloseWindow:
      return gtk_window_close(e->window);
    case MenuRole::About:
      return gtk_show_about_dialog(e->window, "program-name", core.config.package.product_name.c_str(), "version",
                                   core.config.package.version.str().c_str(), "comments",
                                   core.config.package.description.c_str(), nullptr);
    default:
      return;
  }
}

}  // namespace shell
