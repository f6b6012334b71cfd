// The arguments of a bridge call, checked against its operation's parameters
// (shell/operations.h) before any handler sees them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/operations.h"

namespace shell {

// Checks `args` against `op.params`: an error message naming the operation
// and the argument, or empty when they pass. Absent or null optional
// arguments are removed, so handlers see only what was given.
std::string check_args(const Operation& op, nlohmann::json& args);

// `s` between double quotes, as error messages name operations and arguments.
std::string in_quotes(std::string_view s);

}  // namespace shell
