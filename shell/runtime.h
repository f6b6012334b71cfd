// A small fixed pool of worker threads for detached tasks. Workers start on
// first use, so an application that never spawns pays nothing at start-up.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace shell {

class Runtime {
 public:
  explicit Runtime(std::size_t workers);
  // Tasks are detached by contract (a listener may block for the life of the
  // process), so nothing waits for them: a task still running finishes, and
  // its worker ends then. Safe from any thread, a worker's own included.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(std::function<void()> task);

 private:
  // Shared with the workers, which outlive the Runtime while they finish.
  struct Pool;
  std::shared_ptr<Pool> pool_;
};

}  // namespace shell
