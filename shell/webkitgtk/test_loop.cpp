// The run loop in steps, for tests (see shell/test_loop.h), on GLib's main
// context: the same begin and end as App::run(), with the turns between
// them taken one at a time by the test. Both Linux toolkits compile it: the
// loop is GLib's and the page is WebKit's, whose calls here are alike in
// WebKitGTK 4.1 and 6.0; <backend.h> is the toolkit's own state.
#include "shell/test_loop.h"

#include <backend.h>
#include <jsc/jsc.h>

#include "shell/fatal.h"

namespace shell::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Turns the main context until `done()` or the deadline. A tick keeps the
// loop waking while nothing else happens, so the deadline is kept and what
// other threads change is seen without their having to wake the loop.
bool turn_until(const std::function<bool()>& done, Clock::time_point deadline) {
  if (done()) return true;
  const guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = false;
  while (!(held = done()) && Clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return held;
}

std::string in_ms(TestLoop::Duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

}  // namespace

TestLoop::TestLoop(const App& app, RunHandler handler) : core_(app.handle().core().shared_from_this()) {
  // Held for the whole run, as g_main_loop_run() holds it: GLib runs work
  // handed to a context that no thread owns at once on the thread that
  // hands it over, which would run the main loop's queue on a worker
  // whenever the test is between two turns.
  if (!g_main_context_acquire(nullptr)) fatal("another thread owns the main context");
  backend::begin_run(*core_, std::move(handler));
}

TestLoop::~TestLoop() {
  if (finished_) return;
  if (auto r = finish(std::chrono::seconds(30)); !r)
    fatal("the application under test did not end: " + r.error().message);
}

AppHandle TestLoop::handle() const {
  if (!core_) fatal("the application under test has been let go");
  return AppHandle(core_);
}

TestLoop::Stop TestLoop::run_until(const std::function<bool()>& done, Duration bound) {
  if (!AppHandle::on_main_thread()) fatal("the loop is turned on the main thread");
  if (finished_) fatal("the application under test has been let go");
  auto& state = *core_->backend;
  turn_until([&] { return !state.running || done(); }, Clock::now() + bound);
  if (!state.running && !ended_) {
    // As after App::run's loop.
    ended_ = true;
    exit_code_ = state.exit_code;
    backend::end_run(*core_);
  }
  if (done()) return Stop::Done;
  return ended_ ? Stop::Ended : Stop::TimedOut;
}

std::optional<int> TestLoop::exit_code() const { return exit_code_; }

Result<std::string> TestLoop::evaluate(const Window& window, const std::string& body, Duration bound) {
  if (finished_) fatal("the application under test has been let go");
  WindowEntry* entry = find_window(*core_, window.label());
  if (!entry) return make_error("no window labelled \"" + window.label() + "\"");
  // Shared with the callback, which the engine calls however the
  // evaluation ends, even after this function has given up on it.
  struct Answer {
    bool done = false;
    Result<std::string> value = make_error("no answer");
    GObjectPtr<GCancellable> cancel{g_cancellable_new()};
  };
  auto answer = std::make_shared<Answer>();
  webkit_web_view_call_async_javascript_function(
      entry->view, body.c_str(), gssize(body.size()), nullptr, nullptr, nullptr, answer->cancel.get(),
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Answer>> keep(static_cast<std::shared_ptr<Answer>*>(data));
        Answer& a = **keep;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        a.done = true;
        if (!value) {
          a.value = make_error(error ? error->message : "the evaluation failed");
          if (error) g_error_free(error);
          return;
        }
        char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        a.value = std::string(json ? json : "null");
        g_free(json);
        g_object_unref(value);
      },
      new std::shared_ptr<Answer>(answer));
  const Stop stop = run_until([&] { return answer->done; }, bound);
  if (answer->done) return answer->value;
  g_cancellable_cancel(answer->cancel.get());
  return make_error(stop == Stop::Ended ? "the run ended before the page answered"
                                        : "the page did not answer within " + in_ms(bound));
}

Result<void> TestLoop::finish(Duration bound) {
  if (finished_) return {};
  if (!AppHandle::on_main_thread()) fatal("the application under test is let go on the main thread");
  finished_ = true;
  const auto deadline = Clock::now() + bound;
  struct Release {
    ~Release() { g_main_context_release(nullptr); }
  } release;
  auto& state = *core_->backend;
  if (!ended_) {
    state.running = false;
    ended_ = true;
    exit_code_ = state.exit_code;
    backend::end_run(*core_);
  }
  // The run is over: what the hooks and plugins hold (handles, often) goes
  // with them.
  core_->handler = nullptr;
  core_->setup = nullptr;
  core_->plugins.clear();

  // The web context goes once the views that hold it have, and takes the
  // page bridge's host with it while the application that host refers to is
  // still here.
  gpointer context = state.context.get();
  if (context) g_object_add_weak_pointer(G_OBJECT(context), &context);
  state.context.reset();
  turn_until([&] { return context == nullptr; }, deadline);
  if (context) {
    g_object_remove_weak_pointer(G_OBJECT(context), &context);
    return make_error("the web context is still held " + in_ms(bound) + " after the windows closed");
  }
  if (state.context) return make_error("the web context was made again while the application ended");

  const std::weak_ptr<AppCore> weak = core_;
  core_.reset();
  turn_until([&] { return weak.expired(); }, deadline);
  if (const long holds = weak.use_count()) {
    return make_error("the application is still held (" + std::to_string(holds) + " holds) " + in_ms(bound) +
                      " after its run ended: a task, a hook or a view kept a handle");
  }
  return {};
}

}  // namespace shell::testing
