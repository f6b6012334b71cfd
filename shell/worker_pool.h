// A small fixed pool of worker threads for detached tasks. Workers start on
// first use, so an application that never spawns pays nothing at start-up.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace shell {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t workers);
  // Tasks are detached by contract (a listener may block for the life of the
  // process), so nothing waits for them: a task still running finishes, and
  // its worker ends then. Safe from any thread, a worker's own included.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void spawn(std::function<void()> task);

 private:
  // Shared with the workers, which outlive the WorkerPool while they finish.
  struct Pool;
  std::shared_ptr<Pool> pool_;
};

}  // namespace shell
