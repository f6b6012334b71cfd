// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// The application: builder, run loop, events and the handle every hook gets.
//
// Threading: the builder, the loop and every window operation belong to the
// main thread. AppHandle may be copied to and used from any thread; window
// requests made off the main thread are queued to the main loop in the order
// sent and dropped once the loop has stopped.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_hooks.h"
#include "shell/config.h"
#include "shell/result.h"
#include "shell/window.h"

namespace shell {

class AppCore;
class Launcher;

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  const Config& config() const;
  // The window with that label whose web view has the same label.
  std::optional<Window> window(std::string_view label) const;
  // Main thread only.
  Result<Window> create_window(WindowSpec spec) const;
  // Ends the run loop with `code`; from any thread. If the loop cannot be
  // reached any more the process cleans up and exits at once.
  void exit(int code) const;
  // Runs `task` on a worker of the shared worker pool, detached.
  void spawn(Task task) const;
  Launcher& launcher() const;
  // Queues `fn` to the main loop (runs it at once on the main thread).
  void run_on_main(Task fn) const;
  static bool on_main_thread();

  AppCore& core() const { return *core_; }

 private:
  std::shared_ptr<AppCore> core_;
};

class App {
 public:
  // Runs the loop for the life of the process and ends it with the exit
  // code. Tests run the loop in steps instead and get control back:
  // shell::testing::TestLoop (shell/test_loop.h, for tests only).
  [[noreturn]] void run(RunHandler handler);
  AppHandle handle() const { return AppHandle(core_); }

 private:
  friend class Builder;
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<AppCore> core_;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);
  // Creates the loop on the main thread (elsewhere: a fatal stop), installs
  // the default menu and initialises the plugins in registration order.
  Result<App> build(Config config);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
};

}  // namespace shell
