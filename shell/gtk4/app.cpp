// The application and its main loop on GTK 4.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string_view>
#include <vector>

#include "shell/fatal.h"
#include "shell/gtk4/backend.h"
#include "shell/webkit/render_policy.h"

namespace shell {

AppCore::AppCore() : runtime(4) {}
AppCore::~AppCore() {
  if (backend && backend->loop) g_main_loop_unref(backend->loop);
}

namespace {

// Whether a D-Bus server address can lead anywhere: any entry but a Unix
// socket path might; a socket path must exist.
bool bus_address_may_lead_somewhere(std::string_view address) {
  while (!address.empty()) {
    const auto end = address.find(';');
    std::string_view entry = address.substr(0, end);
    address = end == std::string_view::npos ? std::string_view() : address.substr(end + 1);
    if (entry.empty()) continue;
    if (!entry.starts_with("unix:")) return true;
    const auto at = entry.find("path=");
    if (at == std::string_view::npos || (at != 5 && entry[at - 1] != ',')) return true;
    const std::string path(entry.substr(at + 5, entry.find(',', at) - (at + 5)));
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
  }
  return false;
}

// WebKitGTK 6.0 hands its sandboxed web processes the session bus through
// a proxy that bind-mounts the bus's socket; when the address names a
// socket that is not there, the proxy cannot start and the engine aborts
// the whole process. Without a bus the client runs as it does on GTK 3
// (without its tray), so an address that leads nowhere is emptied before
// the engine or any thread reads it: the engine then proxies nothing, and
// GLib still finds no bus (an unset address would send it looking for the
// default one).
void drop_session_bus_that_leads_nowhere() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && !bus_address_may_lead_somewhere(address)) g_setenv("DBUS_SESSION_BUS_ADDRESS", "", TRUE);
}

// GTK 4 draws its windows with OpenGL. Without a render node that GL is
// Mesa's software rasteriser, which costs memory and CPU for nothing the
// cairo renderer does not draw as well: the same choice the web view makes
// (shell/webkit/render_policy.h). A renderer the user names stands.
void choose_renderer() {
  if (!g_getenv("GSK_RENDERER") && !has_usable_render_node()) g_setenv("GSK_RENDERER", "cairo", TRUE);
}

}  // namespace

MainLoopState* main_loop_state(AppCore& core) { return core.backend.get(); }
void make_backend_state(AppCore& core) { core.backend = std::make_unique<BackendState>(); }

Result<App> Builder::build(Config config) {
  // Both before any thread that might read the environment.
  drop_session_bus_that_leads_nowhere();
  choose_renderer();
  auto made = make_app_core(std::move(config), std::move(plugins_), std::move(setup_));
  if (!made) return made.error();
  const std::shared_ptr<AppCore> core = std::move(made).value();
  if (!gtk_init_check()) return make_error("cannot open a display");
  keep_quit_over_dialogs(*core);
  // GTK 4 takes no pixels for a window's icon: it names one from the icon
  // theme, which the package installs under the identifier.
  gtk_window_set_default_icon_name(core->config.identifier.c_str());
  return App(core);
}

void close_windows(AppCore& core) {
  auto& state = *core.backend;
  std::vector<GtkWindow*> left;
  left.reserve(state.windows.size());
  for (auto& [label, entry] : state.windows) left.push_back(entry->window);
  for (GtkWindow* w : left) gtk_window_destroy(w);
}

}  // namespace shell
