#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "shell/fatal.h"
#include "shell/gtk/appearance.h"
#include "shell/gtk3/backend.h"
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
  // Before any thread that might read the environment.
  prepare_web_process_sandbox(config.identifier);
  auto made = make_app_core(std::move(config), std::move(plugins_), std::move(setup_));
  if (!made) return made.error();
  const std::shared_ptr<AppCore> core = std::move(made).value();
  if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open a display");
  // Only now: initialising GTK replaces the class with the program name
  // capitalised, dropping what was set before.
  gdk_set_program_class(core->config.identifier.c_str());
  keep_quit_over_dialogs(*core);
  // Before the first window, whose first paint and page take the appearance.
  follow_desktop_color_scheme();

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

void close_windows(AppCore& core) {
  auto& state = *core.backend;
  std::vector<GtkWidget*> left;
  left.reserve(state.windows.size());
  for (auto& [label, entry] : state.windows) left.push_back(GTK_WIDGET(entry->window));
  for (GtkWidget* w : left) gtk_widget_destroy(w);
}

}  // namespace shell
