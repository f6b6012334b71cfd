// A child process for the tests that run real processes: forked with its
// standard input and output on pipes, read a line at a time under a bound,
// and killed with the test if it has not ended by then.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harness {

class Process {
 public:
  // Runs `body` in a forked child whose stdout is the pipe; `body` must end
  // the child itself (exec or _exit). A test's own kind of process (P, which
  // derives from this one) adds what it reads in the lines.
  template <class P = Process>
  static std::unique_ptr<P> fork(const std::function<void()>& body) {
    auto p = std::unique_ptr<P>(new P);
    if (!p->start(body)) return nullptr;
    return p;
  }

  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  virtual ~Process();

  pid_t pid() const { return pid_; }

  // The next line it prints within `timeout`; nothing on timeout or end.
  std::optional<std::string> line(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  void send(const std::string& text);

  // Its exit status once it has ended, or nothing if it is still running
  // after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  void kill();

 protected:
  Process() = default;

 private:
  bool start(const std::function<void()>& body);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buf_;
  std::optional<int> status_;
};

}  // namespace harness
