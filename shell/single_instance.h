// One running copy per user: the single-instance guard.
//
// A launch looks for a running copy at the rendezvous socket while the
// application is built. If one of the same user answers, the launch hands it
// its arguments and working directory and the process exits with status 0
// before any window exists; the running copy gets the activation callback
// on a worker of the task runtime. See single_instance.cpp for how the
// socket is shared safely with other users of the machine.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace shell {

// Runs on a worker of the worker pool, once per handoff, one at a time, in the
// order the messages were complete.
using ActivationCallback =
    std::function<void(const AppHandle& app, const std::vector<std::string>& args, const std::string& cwd)>;

// "/tmp/" + the identifier with every "." and "-" made "_" + "_si.sock".
// Every copy of the client derives the same path, whatever its user.
std::string rendezvous_path(std::string_view identifier);

// The most of one connection that is read; a longer message is cut there
// and still activates, and a launch sends no more than this.
inline constexpr std::size_t HANDOFF_MAX_BYTES = std::size_t{1} << 20;
// A sender that has not closed its connection by then is dropped, so one
// stalled connection cannot keep later launches from being served.
inline constexpr std::chrono::milliseconds HANDOFF_READ_DEADLINE{3000};

// Register it first, so that a second launch ends before anything else starts.
std::unique_ptr<Plugin> single_instance_plugin(ActivationCallback on_activation);

}  // namespace shell
