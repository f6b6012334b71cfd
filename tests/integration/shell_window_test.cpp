// The shell's application and window machinery with the real loop and the
// real web view. App::run() ends the process, so each scenario runs in a
// child process (this program again, with the scenario's name) and the test
// reads its exit status and what it printed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "shell/page_store.h"
#include "scenario.h"

namespace {

// --- Scenarios (child side) ---------------------------------------------------

using scenario::TestPages;

TestPages test_pages;

shell::Config test_config() {
  shell::Config c;
  c.package.product_name = "ShellTest";
  c.package.version = shell::SemVer::parse("1.0.1").value();
  c.identifier = "org.example.shelltest";
  // The frame tells the page what it saw; the page reports both by moving
  // itself to a result address, which the navigation hook sees.
  test_pages.add("/t.html",
                 "<!doctype html><html><head><script>"
                 "var seen = {version: window.__v === undefined ? null : window.__v, order: window.__order || null};"
                 "addEventListener('message', function (e) {"
                 "  location.href = 'app://localhost/result?main=' + encodeURIComponent(JSON.stringify(seen)) +"
                 "    '&frame=' + encodeURIComponent(e.data); });"
                 "</script></head><body><iframe src=\"app://localhost/f.html\"></iframe></body></html>");
  test_pages.add("/f.html",
                 "<!doctype html><script>parent.postMessage(String(window.__v), '*');</script>");
  c.pages = test_pages.store();
  return c;
}

shell::WindowSpec test_window(std::function<bool(const shell::Url&)> nav = nullptr) {
  shell::WindowSpec spec;
  spec.label = "main";
  spec.title = "Shell test";
  spec.width = 640;
  spec.height = 480;
  spec.url = "app://localhost/t.html";
  spec.init_scripts = {{"window.__v = '1.0.1';", true},
                       {"window.__order = window.__v ? 'after-first' : 'first-missing';", true}};
  spec.on_navigation = std::move(nav);
  return spec;
}

class RecordingPlugin final : public shell::Plugin {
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

void print_handler(const shell::AppHandle&, const shell::RunEvent& e) {
  if (e.kind == shell::RunEvent::Kind::Ready) std::puts("handler:ready");
  if (e.kind == shell::RunEvent::Kind::ExitRequested) {
    std::printf("handler:exit-requested:%s\n", e.exit_code ? std::to_string(*e.exit_code).c_str() : "none");
  }
  if (e.kind == shell::RunEvent::Kind::Exit) std::puts("handler:exit");
  std::fflush(stdout);
}

[[noreturn]] void run_app(shell::SetupHook setup) {
  shell::Builder builder;
  builder.plugin(std::make_unique<RecordingPlugin>());
  builder.setup(std::move(setup));
  auto app = builder.build(test_config());
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().message.c_str());
    std::_Exit(3);
  }
  app->run(print_handler);
}

GtkWindow* toplevel() {
  GList* list = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = list; l; l = l->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(l->data)) || !found) found = GTK_WINDOW(l->data);
  }
  g_list_free(list);
  return found;
}

int run_scenario(const std::string& name) {
  if (name == "scripts") {
    run_app([](const shell::AppHandle& app) -> shell::Result<void> {
      auto w = app.create_window(test_window([app](const shell::Url& url) {
        const auto& s = url.str();
        if (s.find("/result?") == std::string::npos) return true;
        std::printf("result:%s\n", s.substr(s.find('?') + 1).c_str());
        std::fflush(stdout);
        if (s.find("main=") != std::string::npos) app.exit(0);
        return false;
      }));
      if (!w) return w.error();
      return {};
    });
  }
  if (name == "exit-from-thread") {
    run_app([](const shell::AppHandle& app) -> shell::Result<void> {
      auto w = app.create_window(test_window());
      if (!w) return w.error();
      std::thread([app] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        app.exit(7);
      }).detach();
      return {};
    });
  }
  if (name == "close-window") {
    run_app([](const shell::AppHandle& app) -> shell::Result<void> {
      auto w = app.create_window(test_window());
      if (!w) return w.error();
      g_timeout_add(300, [](gpointer) -> gboolean {
        gtk_window_close(toplevel());
        return G_SOURCE_REMOVE;
      }, nullptr);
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
  if (name == "show-from-thread") {
    run_app([](const shell::AppHandle& app) -> shell::Result<void> {
      auto w = app.create_window(test_window());
      if (!w) return w.error();
      // Minimise once the window manager has mapped it, then bring it back
      // from a worker thread and look at the outcome on the main thread.
      g_timeout_add(800, [](gpointer) -> gboolean {
        gtk_window_iconify(toplevel());
        return G_SOURCE_REMOVE;
      }, nullptr);
      std::thread([app] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        std::vector<int> order;
        auto record = [&order](int step) { order.push_back(step); };
        auto w = app.window("main");
        w->show();
        app.run_on_main([&record] { record(1); });
        w->unminimise();
        app.run_on_main([&record] { record(2); });
        w->focus();
        app.run_on_main([&record] { record(3); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        app.run_on_main([app, order] {
          GtkWindow* win = toplevel();
          GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(win));
          const bool iconified = gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED;
          std::printf("order:%d%d%d on-main:%d visible:%d iconified:%d active:%d\n",
                      order.size() > 0 ? order[0] : 0, order.size() > 1 ? order[1] : 0,
                      order.size() > 2 ? order[2] : 0, shell::AppHandle::on_main_thread(),
                      gtk_widget_get_visible(GTK_WIDGET(win)), iconified, gtk_window_is_active(win));
          std::fflush(stdout);
          app.exit(0);
        });
      }).detach();
      return {};
    });
  }
  std::fprintf(stderr, "unknown scenario %s\n", name.c_str());
  return 2;
}

// --- Tests (parent side) --------------------------------------------------------

scenario::Outcome spawn(const std::string& name) { return scenario::run(name); }

TEST(ShellWindow, InitScriptsRunInOrderAtDocumentStartInTheTopFrameOnly) {
  auto o = spawn("scripts");
  EXPECT_EQ(o.status, 0) << o.err;
  // The page's first script already saw both scripts' work; the frame saw neither.
  EXPECT_NE(o.out.find("result:main=" "%7B%22version%22%3A%221.0.1%22%2C%22order%22%3A%22after-first%22%7D"
                       "&frame=undefined\n"),
            std::string::npos) << o.out;
}

TEST(ShellWindow, ExitFromAnotherThreadEndsTheLoopWithThatCode) {
  auto o = spawn("exit-from-thread");
  EXPECT_EQ(o.status, 7) << o.err;
  EXPECT_NE(o.out.find("handler:exit-requested:7\n"), std::string::npos) << o.out;
  // The exit event reaches plugins before the run handler.
  EXPECT_NE(o.out.find("plugin:exit\nhandler:exit\n"), std::string::npos) << o.out;
}

TEST(ShellWindow, ClosingTheLastWindowRequestsExitAndEndsWithZero) {
  auto o = spawn("close-window");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("plugin:init\nhandler:ready\nhandler:exit-requested:none\nplugin:exit\nhandler:exit\n"),
            std::string::npos) << o.out;
}

TEST(ShellWindow, SetupErrorStopsTheProcessWithItsMessage) {
  auto o = spawn("setup-fails");
  EXPECT_EQ(o.signal, SIGABRT);
  EXPECT_EQ(o.err.rfind("Failed to setup app: no tray today", 0), 0u) << o.err;
  EXPECT_EQ(o.out.find("handler:ready"), std::string::npos);
}

TEST(ShellWindow, BuildingOffTheMainThreadIsRefused) {
  auto o = spawn("build-off-main");
  EXPECT_EQ(o.signal, SIGABRT);
  EXPECT_NE(o.err.find("main thread"), std::string::npos) << o.err;
}

TEST(ShellWindow, RequestsFromAnotherThreadReachTheMainLoopInOrder) {
  auto o = spawn("show-from-thread");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("order:123 on-main:1 visible:1 iconified:0 active:1"), std::string::npos) << o.out;
}

}  // namespace

int main(int argc, char** argv) { return scenario::main(argc, argv, run_scenario); }
