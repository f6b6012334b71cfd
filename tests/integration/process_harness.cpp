/*
 * Forks a child with its stdin and stdout on pipes, then exchanges text with it and reaps it under
 * time limits. Output gathers in a buffer that keeps whatever follows the line handed out, and the
 * exit status is stored once, which later waits and kills rely on.
 */
#include "process_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace harness {

bool Process::start(const std::function<void()>& body) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of exec'd programs, where a stray write end would delay end
  // of file; the dup2 copies lack the flag and survive.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    body();
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  pid_ = pid;
  in_ = in[1];
  out_ = out[0];
  return true;
}

Process::~Process() {
  if (pid_ > 0) kill();
  close(in_);
  close(out_);
}

std::optional<std::string> Process::line(milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The buffer is searched before the clock, so a line already read is returned even with a zero
    // timeout.
    if (auto nl = buf_.find('\n'); nl != std::string::npos) {
      std::string l = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      return l;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buf_.append(chunk, std::size_t(n));
  }
}

void Process::send(const std::string& text) { (void)!write(in_, text.data(), text.size()); }

std::optional<int> Process::wait(milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int st = 0;
    const pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // A child can be reaped only once, hence the stored status. Death by signal maps to 128 plus
      // its number: SIGKILL (9) gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

void Process::kill() {
  if (status_) return;
  ::kill(pid_, SIGKILL);
  wait(5s);
}

}  // namespace harness
