#include "shell/runtime.h"

namespace shell {

Runtime::Runtime(std::size_t workers) : size_(workers < 2 ? 2 : workers) {}

Runtime::~Runtime() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // Tasks are detached by contract (a listener may block for the life of the
  // process), so workers are not joined.
  for (auto& t : threads_) t.detach();
}

void Runtime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
    // A long-running task (such as a listener) holds its worker for good, so
    // grow while no worker is idle, up to the pool's size.
    if (idle_ == 0 && threads_.size() < size_) {
      threads_.emplace_back([this] { work(); });
      return;
    }
  }
  cv_.notify_one();
}

void Runtime::work() {
  std::unique_lock lock(mu_);
  while (true) {
    ++idle_;
    cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (stopping_) return;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace shell
