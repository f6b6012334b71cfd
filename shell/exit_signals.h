// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// The signals that ask a desktop program to end: SIGTERM (a logout, `kill`),
// SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal closed). Each ends
// the run as Quit does: the exit event runs and the process exits with 0.
// SIGQUIT keeps its default, a core dump for debugging.
#pragma once

namespace shell {

// Call first thing on the main thread, before the application is built: a
// signal that arrives from then on, while the application is still being
// built, is kept and ends the run as soon as its loop starts. App::run()
// calls it too, for a program that did not. No signal is blocked, so
// whatever the process starts inherits neither a mask nor a handler.
void catch_exit_signals();

}  // namespace shell
