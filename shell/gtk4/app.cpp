// The application and its main loop on GTK 4.
#include <gtk/gtk.h>

#include <vector>

#include "shell/fatal.h"
#include "shell/gtk/appearance.h"
#include "shell/gtk4/backend.h"
#include "shell/webkitgtk/render_policy.h"
#include "shell/webkitgtk/web_process_sandbox.h"

namespace shell {

AppCore::AppCore() : workers(4) {}
AppCore::~AppCore() {
  if (backend && backend->loop) g_main_loop_unref(backend->loop);
}

namespace {

// GTK 4 draws its windows with OpenGL. Without a render node that GL is
// Mesa's software rasteriser, which costs memory and CPU for nothing the
// cairo renderer does not draw as well: the same choice the web view makes
// (shell/webkitgtk/render_policy.h). A renderer the user names stands.
void choose_renderer() {
  if (!g_getenv("GSK_RENDERER") && !has_usable_render_node()) g_setenv("GSK_RENDERER", "cairo", TRUE);
}

}  // namespace

MainLoopState* main_loop_state(AppCore& core) { return core.backend.get(); }
void make_backend_state(AppCore& core) { core.backend = std::make_unique<BackendState>(); }

Result<App> Builder::build(Config config) {
  // Both before any thread that might read the environment.
  prepare_web_process_sandbox(config.identifier);
  choose_renderer();
  auto made = make_app_core(std::move(config), std::move(plugins_), std::move(setup_));
  if (!made) return made.error();
  const std::shared_ptr<AppCore> core = std::move(made).value();
  if (!gtk_init_check()) return make_error("cannot open a display");
  keep_quit_over_dialogs(*core);
  // Before the first window, whose first paint and page take the appearance.
  follow_desktop_color_scheme();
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
