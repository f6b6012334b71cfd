#pragma once

#include <cstddef>
#include <functional>

namespace shell {

// Runs `fn` on a new thread with a stack of `stack_bytes` and joins it.
// False if the thread could not be started.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& fn);

}  // namespace shell
