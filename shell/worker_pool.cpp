#include "shell/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace shell {

struct WorkerPool::Pool {
  explicit Pool(std::size_t size) : size(size) {}
  const std::size_t size;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool stopping = false;

  void work() {
    std::unique_lock lock(mu);
    while (true) {
      ++idle;
      cv.wait(lock, [this] { return stopping || !tasks.empty(); });
      --idle;
      if (stopping) return;
      auto task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      task();
      // What the task holds goes before the lock is taken again: it may be
      // the last hold on the application that owns this pool.
      task = nullptr;
      lock.lock();
    }
  }
};

WorkerPool::WorkerPool(std::size_t workers) : pool_(std::make_shared<Pool>(workers < 2 ? 2 : workers)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(pool_->mu);
    pool_->stopping = true;
  }
  pool_->cv.notify_all();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(pool_->mu);
    pool_->tasks.push_back(std::move(task));
    // A long-running task (such as a listener) holds its worker for good, so
    // grow while no worker is idle, up to the pool's size.
    if (pool_->idle == 0 && pool_->threads < pool_->size) {
      ++pool_->threads;
      std::thread([pool = pool_] { pool->work(); }).detach();
      return;
    }
  }
  pool_->cv.notify_one();
}

}  // namespace shell
