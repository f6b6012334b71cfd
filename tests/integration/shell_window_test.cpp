// The shell's application and window machinery with the real loop and the
// real web view. Each test builds an application in this process and turns
// its loop until what it checks has happened. The run's own end of the
// process and the fatal stops need a process each: those run as child
// processes (this program again, with the scenario's name), and the test
// reads their exit status and what they printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "scenario.h"
#include "shell/app.h"
#include "toolkit_probe.h"
#include "web_view_test.h"

namespace {

using nlohmann::json;
using web_view_test::TestPages;

shell::Config test_config() {
  // The frame tells the page what it saw; the test reads both from the page.
  static const TestPages pages{
      {"/t.html",
       "<!doctype html><html><head><script>"
       "var seen = {version: window.__v === undefined ? null : window.__v, order: window.__order || null};"
       "var framed = new Promise(function (resolve) {"
       "  addEventListener('message', function (e) { resolve(e.data); }); });"
       "</script></head><body><iframe src=\"app://localhost/f.html\"></iframe></body></html>"},
      {"/f.html", "<!doctype html><script>parent.postMessage(String(window.__v), '*');</script>"},
  };
  shell::Config c;
  c.package.product_name = "ShellTest";
  c.package.version = shell::SemVer::parse("1.0.1").value();
  c.identifier = "org.example.shelltest";
  c.pages = pages.store();
  return c;
}

shell::WindowSpec test_window() {
  shell::WindowSpec spec;
  spec.label = "main";
  spec.title = "Shell test";
  spec.width = 640;
  spec.height = 480;
  spec.url = "app://localhost/t.html";
  spec.init_scripts = {{"window.__v = '1.0.1';", true},
                       {"window.__order = window.__v ? 'after-first' : 'first-missing';", true}};
  return spec;
}

// What the plugins and the run handler hear, in order, as text.
using Log = std::vector<std::string>;

class RecordingPlugin final : public shell::Plugin {
 public:
  explicit RecordingPlugin(Log& log) : log_(log) {}
  std::string_view name() const override { return "recorder"; }
  shell::Result<void> init(const shell::AppHandle&) override {
    log_.push_back("plugin:init");
    return {};
  }
  void on_event(const shell::AppHandle&, const shell::RunEvent& e) override {
    if (e.kind == shell::RunEvent::Kind::Exit) log_.push_back("plugin:exit");
  }

 private:
  Log& log_;
};

std::string describe(const shell::RunEvent& e) {
  switch (e.kind) {
    case shell::RunEvent::Kind::Ready:
      return "handler:ready";
    case shell::RunEvent::Kind::ExitRequested:
      return "handler:exit-requested:" + (e.exit_code ? std::to_string(*e.exit_code) : std::string("none"));
    case shell::RunEvent::Kind::Exit:
      return "handler:exit";
    default:
      return "handler:other";
  }
}

std::string joined(const Log& log) {
  std::string s;
  for (const auto& line : log) s += line + "\n";
  return s;
}

// --- In this process -------------------------------------------------------------

class ShellWindow : public web_view_test::WebViewTest {
 protected:
  // The recorder, then the application, with the main window opened by the
  // setup hook as the client opens its own.
  void SetUp() override {
    shell::Builder builder;
    builder.plugin(std::make_unique<RecordingPlugin>(log));
    builder.setup([this](const shell::AppHandle&) -> shell::Result<void> {
      if (!open_window(test_window())) return shell::make_error("the main window did not open");
      return {};
    });
    ASSERT_TRUE(start(builder, test_config(),
                      [this](const shell::AppHandle&, const shell::RunEvent& e) { log.push_back(describe(e)); }));
  }

  Log log;
};

TEST_F(ShellWindow, InitScriptsRunInOrderAtDocumentStartInTheTopFrameOnly) {
  ASSERT_TRUE(wait_for_load("app://localhost/t.html"));
  json seen;
  ASSERT_TRUE(evaluate("main", "return {main: seen, frame: await framed};", seen));
  // The page's first script already saw both scripts' work; the frame saw neither.
  EXPECT_EQ(seen, json::parse(R"({"main": {"version": "1.0.1", "order": "after-first"}, "frame": "undefined"})"));
}

TEST_F(ShellWindow, ExitFromAnotherThreadEndsTheLoopWithThatCode) {
  ASSERT_TRUE(wait_until("the main window", [&] { return app().window("main").has_value(); }));
  std::thread worker([app = app()] { app.exit(7); });
  const auto ended = wait_for_end("exit(7) from a worker");
  worker.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(exit_code(), 7);
  // The exit event reaches plugins before the run handler.
  EXPECT_EQ(joined(log), "plugin:init\nhandler:ready\nhandler:exit-requested:7\nplugin:exit\nhandler:exit\n");
}

TEST_F(ShellWindow, ClosingTheLastWindowRequestsExitAndEndsWithZero) {
  ASSERT_TRUE(wait_until("the main window to be realised", toolkit_probe::main_window_realized));
  // What docks match the window by: both halves are the identifier.
  EXPECT_EQ(toolkit_probe::main_window_class(), "org.example.shelltest/org.example.shelltest/");

  toolkit_probe::close_main_window();
  ASSERT_TRUE(wait_for_end("the last window closed"));
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(joined(log), "plugin:init\nhandler:ready\nhandler:exit-requested:none\nplugin:exit\nhandler:exit\n");
  EXPECT_FALSE(app().window("main"));
}

TEST_F(ShellWindow, RequestsFromAnotherThreadReachTheMainLoopInOrder) {
  // Minimised once the window manager has shown it, then brought back from
  // a worker thread, each request followed by a task of the same queue.
  ASSERT_TRUE(wait_until("the window manager to show the main window", toolkit_probe::main_window_mapped));
  toolkit_probe::minimise_main_window();
  ASSERT_TRUE(wait_until("the main window to be minimised", toolkit_probe::main_window_minimised));

  std::vector<std::pair<int, bool>> order;  // step, on the main thread; main thread only
  std::thread worker([app = app(), &order] {
    auto record = [&order](int step) { order.emplace_back(step, shell::AppHandle::on_main_thread()); };
    auto w = app.window("main");
    w->show();
    app.run_on_main([record] { record(1); });
    w->unminimise();
    app.run_on_main([record] { record(2); });
    w->focus();
    app.run_on_main([record] { record(3); });
  });
  worker.join();
  EXPECT_TRUE(wait_until("the main window to be shown, restored and focused",
                         [&] {
                           return order.size() == 3 && toolkit_probe::main_window_shown() &&
                                  !toolkit_probe::main_window_minimised() && toolkit_probe::main_window_active();
                         }))
      << "steps run: " << order.size() << ", visible " << toolkit_probe::main_window_shown() << ", minimised "
      << toolkit_probe::main_window_minimised() << ", active " << toolkit_probe::main_window_active();
  EXPECT_EQ(order, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}}));
}

// --- In a process of their own ---------------------------------------------------
//
// App::run() ends the process, and a fatal stop aborts it: these cases look
// at the process from outside.

void print_handler(const shell::AppHandle&, const shell::RunEvent& e) {
  std::puts(describe(e).c_str());
  std::fflush(stdout);
}

class PrintingPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "recorder"; }
  shell::Result<void> init(const shell::AppHandle&) override {
    std::puts("plugin:init");
    return {};
  }
  void on_event(const shell::AppHandle&, const shell::RunEvent& e) override {
    if (e.kind == shell::RunEvent::Kind::Exit) std::puts("plugin:exit");
  }
};

[[noreturn]] void run_app(shell::SetupHook setup) {
  shell::Builder builder;
  builder.plugin(std::make_unique<PrintingPlugin>());
  builder.setup(std::move(setup));
  auto app = builder.build(test_config());
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().message.c_str());
    std::_Exit(3);
  }
  app->run(print_handler);
}

int run_scenario(const std::string& name) {
  if (name == "exit-from-thread") {
    run_app([](const shell::AppHandle& app) -> shell::Result<void> {
      auto w = app.create_window(test_window());
      if (!w) return w.error();
      std::thread([app] { app.exit(7); }).detach();
      return {};
    });
  }
  if (name == "setup-fails") {
    run_app([](const shell::AppHandle&) -> shell::Result<void> { return shell::make_error("no tray today"); });
  }
  if (name == "build-off-main") {
    std::thread([] {
      shell::Builder builder;
      (void)builder.build(test_config());
    }).join();
    return 0;
  }
  std::fprintf(stderr, "unknown scenario %s\n", name.c_str());
  return 2;
}

TEST(ShellProcess, RunEndsTheProcessWithTheExitCodeAfterTheExitEvent) {
  auto o = scenario::run("exit-from-thread");
  EXPECT_EQ(o.status, 7) << o.err;
  EXPECT_NE(o.out.find("handler:exit-requested:7\nplugin:exit\nhandler:exit\n"), std::string::npos) << o.out;
}

TEST(ShellProcess, SetupErrorStopsTheProcessWithItsMessage) {
  auto o = scenario::run("setup-fails");
  EXPECT_EQ(o.signal, SIGABRT) << o.err;
  EXPECT_EQ(o.err.rfind("Failed to setup app: no tray today", 0), 0u) << o.err;
  EXPECT_EQ(o.out.find("handler:ready"), std::string::npos);
}

TEST(ShellProcess, BuildingOffTheMainThreadIsRefused) {
  auto o = scenario::run("build-off-main");
  EXPECT_EQ(o.signal, SIGABRT) << o.err;
  EXPECT_NE(o.err.find("main thread"), std::string::npos) << o.err;
}

}  // namespace

int main(int argc, char** argv) { return scenario::main(argc, argv, run_scenario); }
