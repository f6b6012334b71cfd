// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// Internal: the state behind AppHandle. Portable; the backend keeps its own
// state behind `backend` and implements the functions in namespace backend.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/app_hooks.h"
#include "shell/config.h"
#include "shell/worker_pool.h"

namespace shell {

struct BackendState;
class Launcher;  // shell/launcher.h

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore();
  ~AppCore();

  Config config;
  std::vector<std::unique_ptr<Plugin>> plugins;
  SetupHook setup;
  RunHandler handler;
  WorkerPool workers;
  Launcher* launcher = nullptr;
  std::unique_ptr<BackendState> backend;

  // Window labels, readable from any thread.
  void add_window(const std::string& label);
  void remove_window(const std::string& label);  // main thread
  bool has_window(const std::string& label);
  bool no_windows();

  // The one FIFO of work for the main loop.
  void post(Task fn);
  void drain();           // main loop only
  void mark_loop_gone();  // after the loop stops: later posts are dropped

  // Delivers an event: the exit event goes to plugins first.
  void dispatch(const RunEvent& event);

 private:
  std::mutex windows_mu_;
  std::set<std::string> windows_;
  std::mutex queue_mu_;
  std::deque<Task> queue_;
  bool wake_pending_ = false;
  bool loop_gone_ = false;
};

namespace backend {
// Ask the main loop to call core.drain() soon. Any thread.
void wake(AppCore& core);
// Stop the loop with `code` (main thread).
void quit_loop(AppCore& core, int code);
// True once the main loop has been started and not yet stopped.
bool loop_running(AppCore& core);
// What every run does around its loop, whoever turns it: App::run() for the
// life of the process, a test in steps (shell/test_loop.h). Main thread.
// begin_run: `handler` takes the events, and the first turn of the loop runs
// the setup hook, then Ready.
void begin_run(AppCore& core, RunHandler handler);
// end_run, once the loop has stopped: later requests are dropped, the Exit
// event goes out, the windows close.
void end_run(AppCore& core);
}  // namespace backend

}  // namespace shell
