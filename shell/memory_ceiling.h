// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// How much memory one of the engine's web processes may take before the
// engine ends it (the window then shows the page again, or its panel).
#pragma once

#include <cstdint>

namespace shell {

inline constexpr std::uint64_t MIB = std::uint64_t(1) << 20;
inline constexpr std::uint64_t GIB = std::uint64_t(1) << 30;

// A quarter of the memory this process may use, at least 1 GiB and at most
// 3 GiB. A quarter leaves a desktop of 8 GiB (2 GiB for the page) or 16 GiB
// (3 GiB) room for the rest of the session when a page runs away; 3 GiB is
// the engine's own reference size for its memory-pressure levels, which no
// page of the site comes near; under 1 GiB heavy but honest pages would die.
// `usable` 0 means unknown: the upper bound holds.
std::uint64_t web_process_ceiling(std::uint64_t usable);

// The memory this process may use: the machine's RAM, or less where a
// control group limits it (a container, a desktop session's slice). 0 when
// neither can be read.
std::uint64_t usable_memory();

// Starts, once, a watch from outside the engine that kills any web process
// of ours holding more than `most` bytes (resident and swapped), however
// busy the process is; the window recovers as from a crash.
void guard_web_processes(std::uint64_t most);

}  // namespace shell
