// The client's spine: start-up, the run handler and bringing the window back.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace quillon {

// Never returns: builds the application and runs its loop on this thread,
// which must be the main thread.
[[noreturn]] void run();

void run_handler(const shell::AppHandle& app, const shell::RunEvent& event);
shell::Result<void> setup(const shell::AppHandle& app);
// Called by the single-instance guard when another launch hands over.
void on_activation(const shell::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quillon
