// The shell's application and window machinery with the real loop and the
// real web view. App::run() ends the process, so each scenario runs in a
// child process (this program again, with the scenario's name) and the test
// reads its exit status and what it printed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "shell/page_store.h"

namespace {

std::string self_path;

// --- Scenarios (child side) ---------------------------------------------------

// The scenarios' pages, Brotli-compressed like the client's own.
#include <brotli/encode.h>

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

TestPages test_pages;

shell::Config test_config() {
  shell::Config c;
  c.package.product_name = "ShellTest";
  c.package.version = shell::SemVer::parse("1.0.1").value();
  c.identifier = "org.example.shelltest";
  test_pages.add("/t.html",
                 "<!doctype html><html><head><script>"
                 "var seen = {version: window.__v === undefined ? null : window.__v, order: window.__order || null};"
                 "</script></head><body><iframe src=\"app://localhost/f.html\"></iframe><script>"
                 "setTimeout(function(){ location.href = 'app://localhost/result?main=' + "
                 "encodeURIComponent(JSON.stringify(seen)); }, 300);"
                 "</script></body></html>");
  test_pages.add("/f.html",
                 "<!doctype html><script>location.href = 'app://localhost/result?frame=' + "
                 "encodeURIComponent(String(window.__v));</script>");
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

int scenario(const std::string& name) {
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

struct Outcome {
  int status = -1;     // exit status, or -1 when killed by a signal
  int signal = 0;
  std::string out, err;
};

Outcome spawn(const std::string& name) {
  std::string out_path = testing::TempDir() + "/out-" + name, err_path = testing::TempDir() + "/err-" + name;
  pid_t pid = fork();
  if (pid == 0) {
    freopen(out_path.c_str(), "w", stdout);
    freopen(err_path.c_str(), "w", stderr);
    execl(self_path.c_str(), self_path.c_str(), ("--scenario=" + name).c_str(), nullptr);
    _exit(127);
  }
  int wstatus = 0;
  // Bounded: a scenario that hangs is killed and fails the test.
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, &wstatus, WNOHANG) == pid) break;
    if (i == 299) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
    }
    usleep(100 * 1000);
  }
  auto slurp = [](const std::string& p) {
    std::string s;
    if (FILE* f = fopen(p.c_str(), "r")) {
      std::array<char, 4096> buf;
      size_t n;
      while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) s.append(buf.data(), n);
      fclose(f);
    }
    return s;
  };
  Outcome o;
  if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) o.signal = WTERMSIG(wstatus);
  o.out = slurp(out_path);
  o.err = slurp(err_path);
  return o;
}

TEST(ShellWindow, InitScriptsRunInOrderAtDocumentStartInTheTopFrameOnly) {
  auto o = spawn("scripts");
  EXPECT_EQ(o.status, 0) << o.err;
  // The page's first script already saw both scripts' work; the frame saw neither.
  EXPECT_NE(o.out.find("result:main=" "%7B%22version%22%3A%221.0.1%22%2C%22order%22%3A%22after-first%22%7D"),
            std::string::npos) << o.out;
  EXPECT_NE(o.out.find("result:frame=undefined"), std::string::npos) << o.out;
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

int main(int argc, char** argv) {
  self_path = "/proc/self/exe";
  char resolved[4096];
  if (ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1); n > 0) {
    resolved[n] = 0;
    self_path = resolved;
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--scenario=", 0) == 0) return scenario(arg.substr(11));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
