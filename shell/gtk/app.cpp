// The application and its main loop in either GTK.
#include <gtk/gtk.h>

#include <vector>

#include "shell/gtk/appearance.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/compat.h"
#include "shell/webkitgtk/web_process_sandbox.h"

namespace shell {

AppCore::AppCore() : workers(4) {}
AppCore::~AppCore() {
  // Only a test's applications end before the process does.
  if (backend && backend->loop) g_main_loop_unref(backend->loop);
}

MainLoopState* main_loop_state(AppCore& core) { return core.backend.get(); }
void make_backend_state(AppCore& core) { core.backend = std::make_unique<BackendState>(); }

Result<App> Builder::build(Config config) {
  // Both before any thread that might read the environment.
  prepare_web_process_sandbox(config.identifier);
  prepare_window_drawing();
  auto made = make_app_core(std::move(config), std::move(plugins_), std::move(setup_));
  if (!made) return made.error();
  const std::shared_ptr<AppCore> core = std::move(made).value();
  if (!gtk::init()) return make_error("cannot open a display");
  name_windows(core->config);
  keep_quit_over_dialogs(*core);
  // Before the first window, whose first paint and page take the appearance.
  follow_desktop_color_scheme();
  return App(core);
}

void close_windows(AppCore& core) {
  auto& state = *core.backend;
  std::vector<GtkWindow*> left;
  left.reserve(state.windows.size());
  for (auto& [label, entry] : state.windows) left.push_back(entry->window);
  for (GtkWindow* w : left) gtk::destroy(w);
}

}  // namespace shell
