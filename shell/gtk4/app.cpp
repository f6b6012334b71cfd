// The application and its main loop on GTK 4.
#include <gtk/gtk.h>

#include <vector>

#include "shell/fatal.h"
#include "shell/gtk4/backend.h"

namespace shell {

AppCore::AppCore() : runtime(4) {}
AppCore::~AppCore() {
  if (backend && backend->loop) g_main_loop_unref(backend->loop);
}

MainLoopState* main_loop_state(AppCore& core) { return core.backend.get(); }
void make_backend_state(AppCore& core) { core.backend = std::make_unique<BackendState>(); }

Result<App> Builder::build(Config config) {
  auto made = make_app_core(std::move(config), std::move(plugins_), std::move(setup_));
  if (!made) return made.error();
  const std::shared_ptr<AppCore> core = std::move(made).value();
  if (!gtk_init_check()) return make_error("cannot open a display");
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
