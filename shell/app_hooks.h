// What an application calls back, and with what: its plugins, the setup
// hook, the run handler and the events they get. Apart from shell/app.h,
// whose code reads what stands behind a handle (shell/app_core.h): that,
// and the plugins (shell/launcher.h), name these without including the
// handle's header back.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "shell/result.h"

namespace shell {

class AppHandle;  // shell/app.h

struct RunEvent {
  enum class Kind { Ready, Reopen, ExitRequested, Exit, WindowEvent, MenuEvent, TrayEvent };
  Kind kind;
  std::optional<int> exit_code;      // ExitRequested: the code asked for, if any
  bool has_visible_windows = false;  // Reopen
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called on the main thread while the application is built, in
  // registration order. An error stops the build.
  virtual Result<void> init(const AppHandle& app) = 0;
  // The exit event reaches plugins before the run handler.
  virtual void on_event(const AppHandle& app, const RunEvent& event) {
    (void)app;
    (void)event;
  }
};

using SetupHook = std::function<Result<void>(const AppHandle&)>;
using RunHandler = std::function<void(const AppHandle&, const RunEvent&)>;
using Task = std::function<void()>;

}  // namespace shell
