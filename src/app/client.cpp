#include "app/client.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/client_config.h"
#include "app/client_tray.h"
#include "app/deep_link.h"
#include "app/main_window.h"
#include "shell/command_line.h"
#include "shell/exit_signals.h"
#include "shell/fatal.h"
#include "shell/launcher.h"
#include "shell/single_instance.h"
#include "shell/thread.h"

namespace quillon {
namespace {

// The exit status of a client whose configuration cannot be assembled.
constexpr int CONFIGURATION_UNUSABLE = 101;

}  // namespace

void run_handler(const shell::AppHandle& app, const shell::RunEvent& event) {
  if (event.kind == shell::RunEvent::Kind::Reopen) show_main_window(app);
}

shell::Result<void> setup(const shell::AppHandle& app) {
  // A second launch has handed over and ended by now: this command line is
  // the first start's own.
  if (auto r = create_main_window(app, deep_link_of(shell::command_line())); !r) return r;
  return create_tray(app);
}

// A second launch brings the window back. Of what it was started with, only
// a page of the site is taken (app/deep_link.h): a local program of the same
// user (no other reaches the guard's socket) may open one, as any browser's
// command line lets it, and nothing else.
void on_activation(const shell::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
  if (auto page = deep_link_of_handoff(args, cwd)) open_in_main_window(app, *page);
  show_main_window(app);
}

void run() {
  // Before anything that a logout or a closed terminal could interrupt: the
  // single-instance guard's socket must not be left behind, however early
  // the signal comes.
  shell::catch_exit_signals();
  shell::Builder builder;
  // First: a second launch hands over and ends before anything else starts.
  builder.plugin(shell::single_instance_plugin(on_activation));
  builder.plugin(shell::launcher_plugin());
  builder.setup(setup);

  // The configuration is assembled on a thread of its own whose stack has
  // a size the client chose, 8 MiB, so that how deep its readers (of the
  // site origin, the version and the access rule) may go never hangs on the
  // stack limit of whatever started the process.
  std::optional<shell::Config> config;
  constexpr std::size_t CONFIG_STACK = std::size_t{8} * 1024 * 1024;
  const bool started = shell::run_on_thread_with_stack(CONFIG_STACK, [&config] {
    auto assembled = make_config();
    if (!assembled) {
      std::fprintf(stderr, "the generated configuration failed while it was being created: %s\n",
                   assembled.error().message.c_str());
      std::fflush(stderr);
      // 101 says "this build's own configuration is unusable", apart from a
      // run's exit codes and from fatal()'s abort, so whoever started it (a
      // package's check, tests/integration/bad_configuration_test.py) tells
      // a badly built client from a crash. Nothing exists yet to close.
      std::_Exit(CONFIGURATION_UNUSABLE);
    }
    config = std::move(assembled).value();
  });
  if (!started) shell::fatal("unable to create thread with 8MiB stack");

  config->on_badge = show_unread_in_tray;
  auto app = builder.build(std::move(*config));
  if (!app) shell::fatal("building the application failed: " + app.error().message);
  app->run(run_handler);
}

}  // namespace quillon
