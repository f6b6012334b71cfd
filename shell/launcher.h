// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// Opens URLs with the user's default application. Never through a shell.
#pragma once

#include <memory>
#include <string_view>

#include "shell/app_hooks.h"
#include "shell/result.h"

namespace shell {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Blocking: call it from a worker of the worker pool, not the main thread.
  virtual Result<void> open_url(std::string_view url) = 0;
};

// The plugin that makes AppHandle::launcher() available.
std::unique_ptr<Plugin> launcher_plugin();

}  // namespace shell
