// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// The process's own command-line arguments, as the system passed them, for
// code that runs before anyone could hand argv down (a plugin initialised
// inside the application build). Per platform: /proc on Linux,
// _NSGetArgv on macOS.
#pragma once

#include <string>
#include <vector>

namespace shell {

// argv[0] first; raw bytes, not necessarily valid UTF-8. Empty if the system
// will not say.
std::vector<std::string> command_line();

}  // namespace shell
