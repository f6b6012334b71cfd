// The backstop under the engine's own ceiling (shell/webkitgtk/engine_limits.cpp).
// The engine measures a web process between the page's tasks, so a page
// that allocates inside one task that never returns is never measured: it
// grows at gigabytes a second until the machine runs out. This thread looks
// at every web process of ours ten times a second from outside (a hundred
// times once one is past the engine's ceiling), and kills one that holds
// more than the backstop; the window recovers from that as from any crash.
// A look reads two small files a web process; finding the processes reads
// one a thread of ours, so that is done once a second: looking ten times a
// second, idle, then costs next to nothing.
//
// The processes are found as the engine starts them: our children, or under
// the sandbox's launcher, their descendants, named as the engine names its
// web process. Nothing else of ours (the network process, a browser started
// for a link) is ever touched. A process is pinned (pidfd) before it is read
// and killed, so a number reused in between names no other process.
#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/memory_ceiling.h"

namespace shell {
namespace {

// glibc 2.36's <sys/pidfd.h> declares these without C linkage, so C++ cannot
// link its wrappers: the system calls themselves.
int pin(int pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }
bool kill_pinned(int pidfd) { return syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0; }

// The engine's web process program, as the kernel keeps its name (15 bytes).
constexpr std::string_view WEB_PROCESS = "WebKitWebProces";

std::vector<int> children_of(const std::string& task_dir) {
  std::vector<int> found;
  std::ifstream in(task_dir + "/children");
  int pid = 0;
  while (in >> pid) found.push_back(pid);
  return found;
}

// Our own children come from any of our threads; a child of the sandbox's
// launcher from its one thread.
std::vector<int> our_children() {
  std::vector<int> found;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return found;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    for (int pid : children_of(std::string("/proc/self/task/") + task->d_name)) found.push_back(pid);
  }
  closedir(tasks);
  return found;
}

std::string read_name(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Resident and swapped bytes.
std::uint64_t held_memory(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  std::uint64_t kib = 0;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:") || line.starts_with("VmSwap:")) {
      std::istringstream fields(line.substr(line.find(':') + 1));
      std::uint64_t value = 0;
      if (fields >> value) kib += value;
    }
  }
  return kib * 1024;
}

// Our web processes as they are now: the walk from our threads' children
// down. It opens a file for every thread we have, so it is not done on every
// look, only every WALK_EVERY looks (and at the first).
std::vector<int> find_web_processes() {
  std::vector<int> found;
  std::vector<int> todo = our_children();
  // The sandbox puts at most a launcher or two between us and a web process.
  for (std::size_t i = 0; i < todo.size() && i < 256; ++i) {
    const int pid = todo[i];
    if (read_name(pid) == WEB_PROCESS) {
      found.push_back(pid);
    } else {
      const std::string me = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
      for (int child : children_of(me)) todo.push_back(child);
    }
  }
  return found;
}

// Looks at the web processes found last; returns the most any of them holds
// after the look. A number that no longer names a web process (it ended, and
// may have been given to another) is passed over until the next walk.
std::uint64_t check(const std::vector<int>& web_processes, std::uint64_t most) {
  std::uint64_t largest = 0;
  for (const int pid : web_processes) {
    const int pinned = pin(pid);
    if (pinned < 0) continue;  // gone already
    if (read_name(pid) == WEB_PROCESS) {
      const std::uint64_t held = held_memory(pid);
      if (held <= most) {
        largest = std::max(largest, held);
      } else if (kill_pinned(pinned)) {
        std::fprintf(stderr, "quillon: a web process held %llu MiB, over its limit of %llu MiB: ended\n",
                     static_cast<unsigned long long>(held / MIB), static_cast<unsigned long long>(most / MIB));
      }
    }
    close(pinned);
  }
  return largest;
}

// A web process the engine starts is looked at from the next walk on, at
// most this many looks later; until then its engine's own ceiling holds it.
constexpr int WALK_EVERY = 10;

}  // namespace

void guard_web_processes(std::uint64_t most) {
  static std::once_flag started;
  std::call_once(started, [most] {
    std::thread([most] {
      // A process past the engine's ceiling (half the backstop) is looked
      // at far more often: one that allocates in an endless task passes the
      // rest in a fraction of a second.
      std::chrono::milliseconds pause(100);
      std::vector<int> web_processes;
      for (int look = 0;; ++look) {
        std::this_thread::sleep_for(pause);
        if (look % WALK_EVERY == 0) web_processes = find_web_processes();
        pause = std::chrono::milliseconds(check(web_processes, most) > most / 2 ? 10 : 100);
      }
    }).detach();
  });
}

}  // namespace shell
