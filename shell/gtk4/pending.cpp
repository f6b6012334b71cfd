// What the GTK 4 backend does not draw yet. Each part leaves this file as
// it is written; until then it does nothing visible, and the page bridge's
// window and image operations answer that they are not available.
#include "shell/bridge_host.h"
#include "shell/gtk4/window_parts.h"
#include "shell/menu_places.h"
#include "shell/standard_items.h"

namespace shell {

// Answers the calls that window creation, menus and the page bridge make, without drawing
// anything. While a window is being assembled, a null widget from a make_ function tells
// create_window to add no overlay, so the page stands alone. Functions that return a Result report
// an error, while the void ones return silently. Bridge operations are registered by name with a
// handler that fails the reply at once.
GtkWidget* make_find_bar(WindowEntry&) { return nullptr; }
void open_find_bar(WindowEntry&) {}
GtkWidget* make_download_bar(WindowEntry&) { return nullptr; }
void connect_downloads(AppCore&, WebKitNetworkSession*) {}
GtkWidget* make_first_paint(WindowEntry&) { return nullptr; }

// Runs before the window is presented, so this is the size it opens with; the spec's minimum size
// and centring are not read here.
void place_window(GtkWindow* window, const WindowSpec& spec) {
  gtk_window_set_default_size(window, spec.width, spec.height);
}

void install_app_menu(AppCore&, WindowEntry&) {}
void perform_standard_item(AppCore&, MenuRole, const std::string&) {}
void redraw_menus_soon() {}
// The error is how a caller learns that no bar went up; the MenuChoice is never called.
Result<void> show_menu_bar(AppCore&, const std::shared_ptr<MenuNode>&, const std::string&, const MenuChoice&) {
  return make_error("menu bars are not drawn yet");
}
void show_app_menu(AppCore&, const std::shared_ptr<MenuNode>&, const MenuChoice&) {}
Result<void> pop_up_menu(AppCore&, const MenuNode&, const std::string&, const std::optional<MenuPoint>&,
                         const MenuChoice&) {
  return make_error("menus are not drawn yet");
}

namespace bridge {
namespace {
void not_yet(Handlers& h, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // The text takes its name from the call, not the loop, so the handler captures nothing and can
    // outlive the list: an op named image.size fails with "image.size": not available yet.
    h[name] = [](Call call) { call.reply.fail("\"" + std::string(call.op.name) + "\": not available yet"); };
  }
}
}  // namespace
void add_image_operations(Host&, Handlers& h) {
  not_yet(h, {"image.from_bytes", "image.from_path", "image.new", "image.rgba", "image.size"});
}
void add_window_operations(Host&, Handlers& h) {
  // An operation left out of this list gets no refusal from here.
  not_yet(h, {"webview.list",
              "webview.position",
              "webview.size",
              "webview.toggle_devtools",
              "window.available_monitors",
              "window.current",
              "window.current_monitor",
              "window.cursor_position",
              "window.inner_position",
              "window.inner_size",
              "window.is_always_on_top",
              "window.is_closable",
              "window.is_decorated",
              "window.is_enabled",
              "window.is_focused",
              "window.is_fullscreen",
              "window.is_maximizable",
              "window.is_maximized",
              "window.is_minimizable",
              "window.is_minimized",
              "window.is_resizable",
              "window.is_visible",
              "window.is_visible_on_all_workspaces",
              "window.list",
              "window.monitor_from_point",
              "window.outer_position",
              "window.outer_size",
              "window.primary_monitor",
              "window.scale_factor",
              "window.theme",
              "window.title",
              "window.toggle_maximize"});
}
void start_window_events(Host&, const std::string&) {}
void start_app_events(Host&) {}
}  // namespace bridge

}  // namespace shell
