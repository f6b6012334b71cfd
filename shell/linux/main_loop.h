// Internal to the Linux backends: the run loop on GLib's default main
// context, whichever toolkit draws the windows. main_loop.cpp implements
// what shell/app_core.h asks of the loop (wake, quit_loop, loop_running,
// begin_run, end_run), App::run() and the start of Builder::build(); the
// toolkit folder keeps what needs its own calls: opening the display in
// Builder::build(), and closing the windows for end_run.
#pragma once

#include <glib.h>

#include <memory>
#include <vector>

#include "shell/app.h"
#include "shell/result.h"

namespace shell {

class AppCore;

// The loop's part of a Linux backend's state: each toolkit's BackendState
// is one, with the toolkit's own state beside it.
struct MainLoopState {
  GMainLoop* loop = nullptr;
  bool running = false;  // between begin_run and the loop's quit
  int exit_code = 0;
  bool ends_process = false;  // App::run() turns the loop, not a test
};

// The core's loop state, or null before the backend has its state. Each
// toolkit folder implements it, where its BackendState is complete.
MainLoopState* main_loop_state(AppCore& core);
// Gives the core the toolkit's BackendState; each toolkit folder implements it.
void make_backend_state(AppCore& core);
// Closes every window, at the end of a run; each toolkit folder implements it.
void close_windows(AppCore& core);

// What Builder::build() does before the toolkit opens the display (on the
// main thread, else a fatal stop): the process keeps its files private and
// takes the application's names, and the core gets its loop and initialises
// the plugins, which need no display.
Result<std::shared_ptr<AppCore>> make_app_core(Config config, std::vector<std::unique_ptr<Plugin>> plugins,
                                               SetupHook setup);

}  // namespace shell
