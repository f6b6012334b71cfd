// Scaffolding for the few cases that need a process of their own: what
// happens when App::run() ends the process, and fatal stops. Each runs in a
// child process, this program again with --scenario=NAME, and the test reads
// its exit status and output. Everything else runs in the test's own process
// (web_view_test.h).
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace scenario {

struct Outcome {
  int status = -1;  // exit status; -1 when a signal ended it
  int signal = 0;
  bool timed_out = false;
  std::string out, err;
};

inline std::string& self_path() {
  static std::string path = [] {
    char resolved[4096];
    const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    return n > 0 ? std::string(resolved, std::size_t(n)) : std::string("/proc/self/exe");
  }();
  return path;
}

inline std::string slurp(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) s.append(buf.data(), n);
    std::fclose(f);
  }
  return s;
}

// Runs the scenario; one that outlives `seconds` is killed and reported so.
inline Outcome run(const std::string& name, int seconds = 30) {
  const std::string base = testing::TempDir() + "/scenario-" + std::to_string(getpid()) + "-" + name;
  const std::string out_path = base + ".out", err_path = base + ".err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(out_path.c_str(), "w", stdout) || !std::freopen(err_path.c_str(), "w", stderr)) _exit(126);
    execl(self_path().c_str(), self_path().c_str(), ("--scenario=" + name).c_str(), nullptr);
    _exit(127);
  }
  Outcome o;
  // The child's pidfd becomes readable when it ends: wait on that, bounded.
  const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  pollfd ended{pidfd, POLLIN, 0};
  while (pidfd >= 0 && poll(&ended, 1, seconds * 1000) < 0 && errno == EINTR) {
  }
  if (pidfd < 0 || !(ended.revents & POLLIN)) {
    o.timed_out = true;
    kill(pid, SIGKILL);
  }
  if (pidfd >= 0) close(pidfd);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) o.signal = WTERMSIG(wstatus);
  o.out = slurp(out_path);
  o.err = slurp(err_path);
  if (o.timed_out) o.err = "(the scenario did not end within " + std::to_string(seconds) + " s)\n" + o.err;
  return o;
}

// main(): a child runs its scenario, the parent runs the tests.
inline int main(int argc, char** argv, int (*run_scenario)(const std::string&)) {
  self_path();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--scenario=", 0) == 0) return run_scenario(arg.substr(11));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace scenario
