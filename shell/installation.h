// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// The client's place on the system it runs on, as the page API asks about
// it: how it was installed, and the directories the API names. Each backend
// answers from its own system's conventions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/config.h"

namespace shell {

// The kind of package the running client was installed from, in the page
// API's words ("deb"), when it is one this platform can name.
std::optional<std::string> bundle_type(const Config& config);

// The directory the page API calls `name` ("home", "app_data", ...):
// nullopt for a name the API does not have, empty where this system has no
// such directory.
std::optional<std::string> well_known_directory(std::string_view name, const Config& config);

}  // namespace shell
