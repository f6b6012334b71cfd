// A stand-in client for the single-instance tests: the real guard plugin on
// the shell's application core, without a display. It initialises the guard
// as a build would, prints what happens, and obeys its standard input.
//
//   QUILLON_SI_TEST_ID=<identifier> single_instance_client [ARG...]
//
// With QUILLON_SI_TEST_GATE=<fd> it first reads that descriptor to its end,
// so that a test can release many launches at the same instant.
//
// Output lines (hex so that NULs and odd bytes survive; "-" for empty):
//   ready                          the guard let start-up continue
//   activate <cwd> <arg> <arg>...  the activation callback ran
//   exited                         the exit event has been delivered
// Input lines: "exit" delivers the exit event and ends with status 0.
// End of input ends the process at once, like a crash: no exit event.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>

#include "shell/app_core.h"
#include "shell/single_instance.h"

namespace {

void say(const std::string& line) {
  // One write per line keeps lines whole between threads.
  const std::string out = line + "\n";
  (void)!::write(STDOUT_FILENO, out.data(), out.size());
}

// The guard listens, and can be handed an activation, before its start-up
// returns; the tests read "ready" first, so activations wait for it.
std::promise<void> ready_promise;
const std::shared_future<void> ready_said = ready_promise.get_future().share();

std::string hex(const std::string& s) {
  if (s.empty()) return "-";
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  const char* id = std::getenv("QUILLON_SI_TEST_ID");
  if (!id) {
    std::fprintf(stderr, "QUILLON_SI_TEST_ID is not set\n");
    return 2;
  }
  if (const char* gate = std::getenv("QUILLON_SI_TEST_GATE")) {
    char c;
    while (::read(std::atoi(gate), &c, 1) > 0) {
    }
  }
  auto core = std::make_shared<shell::AppCore>();
  core->config.identifier = id;
  core->plugins.push_back(shell::single_instance_plugin(
      [](const shell::AppHandle&, const std::vector<std::string>& args, const std::string& cwd) {
        ready_said.wait();
        std::string line = "activate " + hex(cwd);
        for (const auto& a : args) line += " " + hex(a);
        say(line);
      }));
  const shell::AppHandle app(core);
  for (auto& plugin : core->plugins) {
    if (auto r = plugin->init(app); !r) {
      std::fprintf(stderr, "init failed: %s\n", r.error().message.c_str());
      return 1;
    }
  }
  say("ready");
  ready_promise.set_value();

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "exit") {
      core->dispatch(shell::RunEvent{shell::RunEvent::Kind::Exit, 0});
      say("exited");
      ::_exit(0);
    }
  }
  ::_exit(3);
}
