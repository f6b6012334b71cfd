// Scaffolding for integration tests whose scenarios end the process (App::run
// never returns): each scenario runs in a child process, this program again
// with --scenario=NAME, and the test reads its exit status and output.
#pragma once

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/page_store.h"

namespace scenario {

// Pages for a scenario's application origin, Brotli-compressed like the
// client's own.
struct TestPages {
  std::vector<std::string> keys, packed;
  std::vector<std::size_t> sizes;
  std::vector<shell::StoredPage> pages;

  void add(std::string key, const std::string& html) {
    std::string out(BrotliEncoderMaxCompressedSize(html.size()), '\0');
    std::size_t n = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, html.size(),
                          reinterpret_cast<const uint8_t*>(html.data()), &n,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    keys.push_back(std::move(key));
    packed.push_back(std::move(out));
    sizes.push_back(html.size());
  }

  shell::PageStore store() {
    pages.clear();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      pages.push_back({keys[i], {reinterpret_cast<const uint8_t*>(packed[i].data()), packed[i].size()}, sizes[i]});
    }
    return shell::PageStore(pages);
  }
};

struct Outcome {
  int status = -1;  // exit status; -1 when a signal ended it
  int signal = 0;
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
  int wstatus = 0;
  const int polls = seconds * 10;
  for (int i = 0; i < polls; ++i) {
    if (waitpid(pid, &wstatus, WNOHANG) == pid) break;
    if (i == polls - 1) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
    }
    usleep(100 * 1000);
  }
  Outcome o;
  if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) o.signal = WTERMSIG(wstatus);
  o.out = slurp(out_path);
  o.err = slurp(err_path);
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
