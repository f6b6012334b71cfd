// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// For tests only: the run loop in steps.
//
// App::run() keeps the loop for the life of the process. A test of the
// shell instead starts the run, turns the loop until what it waits for has
// happened, looks at the outcome itself, and ends the application, so that
// the next test builds a fresh one in the same process and every test
// asserts directly rather than through what a child process printed.
//
// Between the end of one run and the start of the next nothing turns the
// loop, so the rules of a client that has stopped hold: AppHandle::exit()
// from another thread then ends the process.
//
// Nothing in the client includes this header, and its implementation lives
// in a library of its own (quillon_shell_testing) that only test programs
// link: the product carries none of it, and no page can reach it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/result.h"
#include "shell/window.h"

namespace shell::testing {

class TestLoop {
 public:
  using Duration = std::chrono::steady_clock::duration;
  enum class Stop {
    Done,      // the condition held
    Ended,     // the run ended first: an exit request, the last window closed
    TimedOut,  // the bound passed first
  };

  // Starts the run of `app` as App::run() does: `handler` takes the events,
  // and the first turn of the loop runs the setup hook (a failing one is a
  // fatal stop, as there), then Ready. Main thread.
  TestLoop(const App& app, RunHandler handler);
  // Ends the run and lets go of the application (finish()) if the test did
  // not; what finish() finds still held is then a fatal stop, since the
  // next application of this process could not be trusted.
  ~TestLoop();
  TestLoop(const TestLoop&) = delete;
  TestLoop& operator=(const TestLoop&) = delete;

  AppHandle handle() const;

  // Turns the loop until `done()` holds, the run ends or `bound` passes,
  // whichever comes first. `done` is asked on the main thread before the
  // first turn, after every turn, and at least every few milliseconds (so
  // it may read what another thread changes). Once the run has ended the
  // Exit event has gone out and the windows are closed.
  Stop run_until(const std::function<bool()>& done, Duration bound);
  // The code the run ended with, once it has.
  std::optional<int> exit_code() const;

  // Evaluates `body` as the body of an async function in the top frame of
  // the window's page, in the page's own script world, and gives the JSON
  // text of what it returns or its promise resolves to ("null" for
  // undefined), or the exception's message. The loop turns meanwhile, at
  // most `bound`.
  Result<std::string> evaluate(const Window& window, const std::string& body, Duration bound);

  // Ends the run if it has not ended (the Exit event, as after App::run's
  // loop, with no exit request and code 0), closes the windows, lets go of
  // the hooks, and waits at most `bound` until the web views, the web
  // context with the page bridge it carries, and every other hold on the
  // application are gone. The error names what is still held.
  Result<void> finish(Duration bound);

 private:
  std::shared_ptr<AppCore> core_;
  bool ended_ = false;
  bool finished_ = false;
  std::optional<int> exit_code_;
};

}  // namespace shell::testing
