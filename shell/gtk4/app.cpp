// The application and its main loop on GTK 4.
#include <gtk/gtk.h>

#include <vector>

#include "shell/fatal.h"
#include "shell/gtk4/backend.h"
#include "shell/linux/private_files.h"

namespace shell {

AppCore::AppCore() : runtime(4) {}
AppCore::~AppCore() {
  if (backend && backend->loop) g_main_loop_unref(backend->loop);
}

WindowEntry* find_window(AppCore& core, const std::string& label) {
  auto it = core.backend->windows.find(label);
  return it == core.backend->windows.end() ? nullptr : it->second.get();
}

MainLoopState* main_loop_state(AppCore& core) { return core.backend.get(); }

Result<App> Builder::build(Config config) {
  if (!AppHandle::on_main_thread()) fatal("the event loop can only be created on the main thread");
  // Before any file or engine process exists: what the engine writes for
  // the site is the user's alone.
  keep_files_private();
  // GTK 4 names the windows (WM_CLASS, Wayland app id) after the program,
  // so docks match them with the desktop entry of the same name.
  g_set_prgname(config.identifier.c_str());
  if (g_strcmp0(g_get_application_name(), config.package.product_name.c_str()) != 0) {
    g_set_application_name(config.package.product_name.c_str());
  }

  auto core = std::make_shared<AppCore>();
  core->config = std::move(config);
  core->plugins = std::move(plugins_);
  core->setup = std::move(setup_);
  core->backend = std::make_unique<BackendState>();
  core->backend->loop = g_main_loop_new(nullptr, FALSE);

  // Plugins need no display, and the single-instance guard may end a second
  // launch right here, before the display is opened.
  const AppHandle handle(core);
  for (auto& plugin : core->plugins) {
    if (auto r = plugin->init(handle); !r) {
      return make_error("plugin " + std::string(plugin->name()) + ": " + r.error().message);
    }
  }
  if (!gtk_init_check()) return make_error("cannot open a display");
  // GTK 4 takes no pixels for a window's icon: it names one from the icon
  // theme, which the package installs under the identifier.
  gtk_window_set_default_icon_name(core->config.identifier.c_str());
  return App(core);
}

namespace backend {

void end_run(AppCore& core) {
  auto& state = *core.backend;
  core.mark_loop_gone();
  core.dispatch(RunEvent{RunEvent::Kind::Exit, state.exit_code});
  // Closing the views ends their web processes.
  std::vector<GtkWindow*> left;
  left.reserve(state.windows.size());
  for (auto& [label, entry] : state.windows) left.push_back(entry->window);
  for (GtkWindow* w : left) gtk_window_destroy(w);
}

}  // namespace backend

}  // namespace shell
