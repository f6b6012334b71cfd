// The application and its main loop on GTK 4.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <vector>

#include "shell/fatal.h"
#include "shell/gtk4/backend.h"
#include "shell/linux/private_files.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// GLib hands an invoke's data to the loop's thread under a lock that
// ThreadSanitizer cannot see.
#define QUILLON_HANDED_OVER(p) __tsan_release(p)
#define QUILLON_TAKEN_OVER(p) __tsan_acquire(p)
#else
#define QUILLON_HANDED_OVER(p) ((void)(p))
#define QUILLON_TAKEN_OVER(p) ((void)(p))
#endif

namespace shell {

AppCore::AppCore() : runtime(4) {}
AppCore::~AppCore() {
  if (backend && backend->loop) g_main_loop_unref(backend->loop);
}

WindowEntry* find_window(AppCore& core, const std::string& label) {
  auto it = core.backend->windows.find(label);
  return it == core.backend->windows.end() ? nullptr : it->second.get();
}

namespace backend {

void wake(AppCore& core) {
  // Hold the core until the idle runs: the handle that posted may be gone.
  auto* keep = new std::shared_ptr<AppCore>(core.shared_from_this());
  QUILLON_HANDED_OVER(keep);
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        QUILLON_TAKEN_OVER(data);
        (*static_cast<std::shared_ptr<AppCore>*>(data))->drain();
        return G_SOURCE_REMOVE;
      },
      keep,
      [](gpointer data) {
        QUILLON_TAKEN_OVER(data);
        delete static_cast<std::shared_ptr<AppCore>*>(data);
      });
}

void quit_loop(AppCore& core, int code) {
  auto& state = *core.backend;
  if (!state.running) return;
  state.exit_code = code;
  state.running = false;
  g_main_loop_quit(state.loop);
}

bool loop_running(AppCore& core) { return core.backend && core.backend->running; }

}  // namespace backend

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

void begin_run(AppCore& core, RunHandler handler) {
  if (!AppHandle::on_main_thread()) fatal("the run loop must run on the main thread");
  core.handler = std::move(handler);
  core.backend->running = true;
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& core = **static_cast<std::shared_ptr<AppCore>*>(data);
        if (!core.backend->running) return G_SOURCE_REMOVE;
        const AppHandle app(core.shared_from_this());
        if (core.setup) {
          if (auto r = core.setup(app); !r) fatal("Failed to setup app: " + r.error().message);
        }
        core.dispatch(RunEvent{RunEvent::Kind::Ready});
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<AppCore>(core.shared_from_this()),
      [](gpointer data) { delete static_cast<std::shared_ptr<AppCore>*>(data); });
}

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

void App::run(RunHandler handler) {
  auto core = core_;
  backend::begin_run(*core, std::move(handler));
  // Being asked to end (logging out, `kill`, Ctrl+C) ends the run as Quit does.
  for (int signal : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          AppHandle(static_cast<AppCore*>(data)->shared_from_this()).exit(0);
          return G_SOURCE_CONTINUE;
        },
        core.get());
  }
  g_main_loop_run(core->backend->loop);
  backend::end_run(*core);
  exit_now(core->backend->exit_code);
}

}  // namespace shell
