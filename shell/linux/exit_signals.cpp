// A handler that only writes a byte to a pipe, installed before anything
// else: a signal that arrives while the application is still being built
// (the single-instance guard holding its socket, the display opening) stays
// in the pipe until the loop reads it. Blocking the signals instead would
// keep them just as well, but every thread started meanwhile (the workers,
// GLib's and the engine's) would inherit the mask, and with it whatever
// those threads start: the browser opened for a link would ignore SIGTERM.
// A handler is reset to the default in every program we exec.
#include "shell/linux/exit_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "shell/exit_signals.h"
#include "shell/fatal.h"

namespace shell {
namespace {

// Written once on the main thread before the handler can run; plain values,
// so that the handler stays async-signal-safe.
int PIPE_READ = -1;
int PIPE_WRITE = -1;
pid_t OWNER = 0;

void on_exit_signal(int) {
  const int saved = errno;
  // A child between fork and exec still has this handler and the pipe: its
  // signal is its own, not a request to end us.
  if (::getpid() == OWNER) {
    const char byte = 1;
    // A full pipe already holds a request.
    [[maybe_unused]] const auto written = ::write(PIPE_WRITE, &byte, 1);
  }
  errno = saved;
}

}  // namespace

void catch_exit_signals() {
  if (PIPE_READ >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fatal("cannot make a pipe for the exit signals");
  PIPE_READ = fds[0];
  PIPE_WRITE = fds[1];
  OWNER = ::getpid();
  struct sigaction action {};
  action.sa_handler = on_exit_signal;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // One we were started ignoring stays ignored: `nohup`, or a script's
    // `&`, asked that the terminal's end or its Ctrl+C not end us.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    if (::sigaction(signal, &action, nullptr) != 0) fatal("cannot catch the exit signals");
  }
}

int exit_signal_fd() { return PIPE_READ; }

bool take_exit_signals() {
  if (PIPE_READ < 0) return false;
  bool any = false;
  char buffer[64];
  ssize_t n = 0;
  while ((n = ::read(PIPE_READ, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) any = any || n > 0;
  return any;
}

}  // namespace shell
