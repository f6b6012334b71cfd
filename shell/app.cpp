/*
 * Moves work and events between threads and the main loop, through the core that handles share.
 * Work posted off the main thread waits in a queue under one mutex until drain() runs it, while
 * window labels sit under a second one so that other threads can look them up. An exit request
 * takes the same queue, reaching the run handler before the backend's loop is told to quit.
 */
#include "shell/app.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "shell/app_core.h"
#include "shell/fatal.h"
#include "shell/launcher.h"

namespace shell {
namespace {

// Static initialisers run on the process's main thread, before main().
const std::thread::id MAIN_THREAD = std::this_thread::get_id();

}  // namespace

void AppCore::add_window(const std::string& label) {
  std::lock_guard lock(windows_mu_);
  windows_.insert(label);
}

void AppCore::remove_window(const std::string& label) {
  std::lock_guard lock(windows_mu_);
  windows_.erase(label);
}

bool AppCore::has_window(const std::string& label) {
  std::lock_guard lock(windows_mu_);
  return windows_.contains(label);
}

bool AppCore::no_windows() {
  std::lock_guard lock(windows_mu_);
  return windows_.empty();
}

void AppCore::post(Task fn) {
  bool wake = false;
  {
    std::lock_guard lock(queue_mu_);
    if (loop_gone_) return;
    queue_.push_back(std::move(fn));
    // One wake serves a burst: three posts before a drain cause a single wake, because drain()
    // clears the flag in the same locked step that takes the queue.
    if (!wake_pending_) wake = wake_pending_ = true;
  }
  if (wake) backend::wake(*this);
}

void AppCore::drain() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(queue_mu_);
    batch.swap(queue_);
    wake_pending_ = false;
  }
  // Tasks run unlocked, so one may post again; that work lands in the emptied queue and waits for
  // the next drain.
  for (auto& fn : batch) fn();
}

void AppCore::mark_loop_gone() {
  std::lock_guard lock(queue_mu_);
  loop_gone_ = true;
  queue_.clear();
}

void AppCore::dispatch(const RunEvent& event) {
  // Keeps the core alive during the callbacks; shared_from_this() requires that a shared_ptr
  // already owns it.
  const AppHandle app(shared_from_this());
  if (event.kind == RunEvent::Kind::Exit) {
    for (auto& plugin : plugins) plugin->on_event(app, event);
  }
  if (handler) handler(app, event);
}

bool AppHandle::on_main_thread() { return std::this_thread::get_id() == MAIN_THREAD; }

const Config& AppHandle::config() const { return core_->config; }

std::optional<Window> AppHandle::window(std::string_view label) const {
  std::string key(label);
  if (!core_->has_window(key)) return std::nullopt;
  return Window(core_, std::move(key));
}

AppHandle Window::app() const { return AppHandle(core_); }

void AppHandle::spawn(Task task) const { core_->workers.spawn(std::move(task)); }

Launcher& AppHandle::launcher() const {
  if (!core_->launcher) fatal("no launcher is registered");
  return *core_->launcher;
}

void AppHandle::run_on_main(Task fn) const {
  if (on_main_thread()) {
    fn();
  } else {
    core_->post(std::move(fn));
  }
}

void AppHandle::exit(int code) const {
  // The queued request may outlive this handle, so it holds its own reference.
  auto core = core_;
  auto request = [core, code] {
    RunEvent event{RunEvent::Kind::ExitRequested, code};
    core->dispatch(event);
    backend::quit_loop(*core, code);
  };
  if (on_main_thread() || backend::loop_running(*core)) {
    run_on_main(std::move(request));
    return;
  }
  // Nothing is left to hand the request to: clean up and go.
  exit_now(code);
}

Builder::Builder() = default;
Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

}  // namespace shell
