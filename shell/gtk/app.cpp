#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "shell/fatal.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/site_data.h"

namespace shell {

AppCore::AppCore() : runtime(4) {}
AppCore::~AppCore() {
  // Only a test's applications end before the process does.
  if (backend && backend->loop) g_main_loop_unref(backend->loop);
}

MainLoopState* main_loop_state(AppCore& core) { return core.backend.get(); }

Result<App> Builder::build(Config config) {
  if (!AppHandle::on_main_thread()) {
    fatal("the event loop can only be created on the main thread");
  }
  // Before any file or engine process exists: what the engine writes for
  // the site is the user's alone.
  keep_files_private();
  // The identifier names the windows (WM_CLASS, Wayland app id) so docks
  // match them with the desktop entry of the same name.
  g_set_prgname(config.identifier.c_str());
  // GLib keeps one name per process and warns when it is set again (a test
  // builds one application after another).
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
  // launch right here: it hands over without ever connecting to the display.
  const AppHandle handle(core);
  for (auto& plugin : core->plugins) {
    if (auto r = plugin->init(handle); !r) {
      return make_error("plugin " + std::string(plugin->name()) + ": " + r.error().message);
    }
  }
  if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open a display");
  // Only now: initialising GTK replaces the class with the program name
  // capitalised, dropping what was set before.
  gdk_set_program_class(core->config.identifier.c_str());

  // Window managers read the icon from one X property, which has room for
  // the usual sizes but not for the full picture: give them the sizes.
  GList* icons = nullptr;
  const auto add_icon = [&icons](const RgbaImage& icon) {
    if (!icon.width || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) return;
    icons =
        g_list_append(icons, gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                      int(icon.height), int(icon.width) * 4, nullptr, nullptr));
  };
  for (const auto& icon : core->config.default_window_icon_sizes) add_icon(icon);
  if (!icons) add_icon(core->config.default_window_icon);
  if (icons) {
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
  }
  return App(core);
}

namespace backend {

void end_run(AppCore& core) {
  auto& state = *core.backend;
  core.mark_loop_gone();
  core.dispatch(RunEvent{RunEvent::Kind::Exit, state.exit_code});
  // Closing the views ends their web processes.
  std::vector<GtkWidget*> left;
  left.reserve(state.windows.size());
  for (auto& [label, entry] : state.windows) left.push_back(GTK_WIDGET(entry->window));
  for (GtkWidget* w : left) gtk_widget_destroy(w);
}

}  // namespace backend

}  // namespace shell
