// Internal to the Linux backends: where the main loop finds the exit
// signals that shell/exit_signals.h catches.
#pragma once

namespace shell {

// The pipe's end that becomes readable when an exit signal has arrived, or
// -1 before catch_exit_signals().
int exit_signal_fd();
// Empties the pipe; true if an exit signal had arrived since the last call.
bool take_exit_signals();

}  // namespace shell
