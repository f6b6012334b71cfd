// The application's main loop on GLib, the same under every Linux toolkit.
#include "shell/linux/main_loop.h"

#include <glib-unix.h>

#include <csignal>
#include <memory>

#include "shell/app_core.h"
#include "shell/fatal.h"
#include "shell/linux/private_files.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// GLib's main context hands the data of an invoke to the loop's thread under
// its own lock, which ThreadSanitizer cannot see (GLib is not instrumented
// and its mutexes are futexes): say so, or every wake from a worker looks
// like a race on the data.
#define QUILLON_HANDED_OVER(p) __tsan_release(p)
#define QUILLON_TAKEN_OVER(p) __tsan_acquire(p)
#else
#define QUILLON_HANDED_OVER(p) ((void)(p))
#define QUILLON_TAKEN_OVER(p) ((void)(p))
#endif

namespace shell {

Result<std::shared_ptr<AppCore>> make_app_core(Config config, std::vector<std::unique_ptr<Plugin>> plugins,
                                               SetupHook setup) {
  if (!AppHandle::on_main_thread()) fatal("the event loop can only be created on the main thread");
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
  core->plugins = std::move(plugins);
  core->setup = std::move(setup);
  make_backend_state(*core);
  main_loop_state(*core)->loop = g_main_loop_new(nullptr, FALSE);

  // Plugins need no display, and the single-instance guard may end a second
  // launch right here: it hands over without ever connecting to the display.
  const AppHandle handle(core);
  for (auto& plugin : core->plugins) {
    if (auto r = plugin->init(handle); !r) {
      return make_error("plugin " + std::string(plugin->name()) + ": " + r.error().message);
    }
  }
  return core;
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
  auto& state = *main_loop_state(core);
  if (!state.running) return;
  state.exit_code = code;
  state.running = false;
  g_main_loop_quit(state.loop);
}

bool loop_running(AppCore& core) {
  const MainLoopState* state = main_loop_state(core);
  return state && state->running;
}

void begin_run(AppCore& core, RunHandler handler) {
  if (!AppHandle::on_main_thread()) fatal("the run loop must run on the main thread");
  core.handler = std::move(handler);
  main_loop_state(core)->running = true;
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& core = **static_cast<std::shared_ptr<AppCore>*>(data);
        // A run that a test ended before its first turn never starts.
        if (!main_loop_state(core)->running) return G_SOURCE_REMOVE;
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
  core.mark_loop_gone();
  core.dispatch(RunEvent{RunEvent::Kind::Exit, main_loop_state(core)->exit_code});
  // Closing the views ends their web processes.
  close_windows(core);
}

}  // namespace backend

void App::run(RunHandler handler) {
  auto core = core_;
  backend::begin_run(*core, std::move(handler));

  // Being asked to end (the session logging out, `kill`, Ctrl+C in a
  // terminal) ends the run as Quit does: the exit event runs, and the
  // engine's processes see us close and flush what they hold.
  for (int signal : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          AppHandle(static_cast<AppCore*>(data)->shared_from_this()).exit(0);
          return G_SOURCE_CONTINUE;
        },
        core.get());
  }

  g_main_loop_run(main_loop_state(*core)->loop);

  backend::end_run(*core);
  // Nothing else needs to run, and detached workers (an update check, a
  // launcher task) must not be waited for or raced by static destructors.
  exit_now(main_loop_state(*core)->exit_code);
}

}  // namespace shell
