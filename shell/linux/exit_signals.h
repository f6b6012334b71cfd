// Internal to the Linux backends: where the main loop finds the exit
// signals that shell/exit_signals.h catches.
#pragma once

namespace shell {

// The pipe's end that becomes readable when an exit signal has arrived, or
// -1 before catch_exit_signals().
int exit_signal_fd();
// Empties the pipe; true if an exit signal had arrived since the last call.
bool take_exit_signals();
// In a child between fork and exec (async-signal-safe): no signal blocked.
// A worker may have been started by a thread of GLib's or the engine's that
// blocks every signal, and a program started from it would keep the mask.
void unblock_signals_for_exec();

}  // namespace shell
