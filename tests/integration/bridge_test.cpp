// The page bridge with the real loop, the real web view and the shell's own
// pages under the application origin. Each scenario runs in a child process
// (App::run() ends the process); its pages make their calls through the
// page API and hand what they saw back by navigating to a result URL, which
// the window's navigation hook prints.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/page_store.h"

namespace {

using nlohmann::json;
std::string self_path;

// --- Scenarios (child side) ---------------------------------------------------

struct TestPages {
  std::vector<std::string> keys, packed;
  std::vector<std::size_t> sizes;
  std::vector<shell::StoredPage> pages;
  void add(std::string key, const std::string& html) {
    std::string out(BrotliEncoderMaxCompressedSize(html.size()), '\0');
    std::size_t n = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, html.size(),
                          reinterpret_cast<const uint8_t*>(html.data()), &n, reinterpret_cast<uint8_t*>(out.data()));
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

// Shared by the pages: `check(name, promise)` records a value or an error,
// `finish(key)` hands everything recorded to the test.
const char* HELPERS = R"JS(
var S = window.__SHELL__, out = {};
function check(name, f) {
  return Promise.resolve().then(f).then(function (v) { out[name] = {ok: v === undefined ? null : v}; },
                                        function (e) { out[name] = {err: String(e && e.message || e)}; });
}
function finish(key) {
  location.href = 'app://localhost/result?' + key + '=' + encodeURIComponent(JSON.stringify(out));
}
)JS";

std::string page(const std::string& body) {
  return std::string("<!doctype html><html><head><meta charset=utf-8><script>") + HELPERS + "</script></head><body>" +
         body + "</body></html>";
}

shell::Config test_config(bool api) {
  shell::Config c;
  c.package.product_name = "BridgeTest";
  c.package.version = shell::SemVer::parse("2.3.4").value();
  c.identifier = "org.example.bridgetest";
  c.global_page_api = api;
  auto rule = shell::AccessRule::resolve(
      {"main", true, "https://quillon.test/*",
       {"app:default", "event:default", "image:default", "menu:default", "path:default", "resources:default",
        "tray:default", "webview:default", "window:default", "launcher.open_url"}});
  if (!rule) {
    std::fprintf(stderr, "rule: %s\n", rule.error().message.c_str());
    std::_Exit(3);
  }
  c.access = std::move(rule).value();

  // The reads a site page may make, the changes it may not, and what its
  // own frame gets.
  test_pages.add("/calls.html", page(R"HTML(
<iframe src="app://localhost/frame.html"></iframe>
<script>
out.api = !!S;
var w = S && S.window.getCurrentWindow();
Promise.resolve().then(function () { if (!S) return; return Promise.all([
  check('name', function () { return S.app.getName(); }),
  check('version', function () { return S.app.getVersion(); }),
  check('identifier', function () { return S.app.getIdentifier(); }),
  check('title', function () { return w.title(); }),
  check('size', function () { return w.innerSize(); }),
  check('label', function () { return S.core.invoke('window.current'); }),
  check('join', function () { return S.path.join('a', '..', 'b', 'c.txt'); }),
  check('setSize', function () { return w.setSize(new S.dpi.LogicalSize(100, 100)); }),
  check('hide', function () { return w.hide(); }),
  check('close', function () { return w.close(); }),
  check('openUrl', function () { return S.launcher.openUrl('https://example.com/'); }),
  check('openPath', function () { return S.launcher.openPath('/etc/hosts'); }),
  check('unknown', function () { return S.core.invoke('window.no_such_thing'); }),
  check('badArgs', function () { return S.core.invoke('path.join', {paths: 'a'}); }),
  check('extraArgs', function () { return S.core.invoke('app.name', {sneaky: 1}); }),
]); }).then(function () { setTimeout(function () { finish('main'); }, 300); });
</script>)HTML"));
  // A frame of the same origin: no API of its own, and its own document's
  // relay events reach no relay.
  test_pages.add("/frame.html", page(R"HTML(<script>
out.api = typeof window.__SHELL__;
var answered = false;
document.addEventListener('__shell:reply', function () { answered = true; });
document.dispatchEvent(new CustomEvent('__shell:call', {detail: JSON.stringify({id: 1, op: 'app.name', args: {}})}));
setTimeout(function () { out.answered = answered; finish('frame'); }, 150);
</script>)HTML"));

  // What a page makes belongs to its document: it dies with it.
  test_pages.add("/make.html", page(R"HTML(<script>
S.image.Image.new(new Uint8Array(2 * 3 * 4).fill(7), 2, 3).then(function (img) {
  return img.size().then(function (size) {
    out.size = size;
    sessionStorage.setItem('rid', String(img.rid));
    return S.event.listen('ping', function (e) { out.heard = e.payload; });
  });
}).then(function () {
  return S.event.emit('ping', {n: 1});
}).then(function () {
  setTimeout(function () {
    sessionStorage.setItem('first', JSON.stringify(out));
    location.href = 'app://localhost/after.html';
  }, 300);
});
</script>)HTML"));
  test_pages.add("/after.html", page(R"HTML(<script>
out.first = JSON.parse(sessionStorage.getItem('first'));
check('oldImage', function () { return S.core.invoke('image.size', {rid: Number(sessionStorage.getItem('rid'))}); })
  .then(function () { finish('after'); });
</script>)HTML"));
  c.pages = test_pages.store();
  return c;
}

[[noreturn]] void run_window(const std::string& label, const std::string& url, bool api, int results) {
  shell::Builder builder;
  builder.setup([label, url, results](const shell::AppHandle& app) -> shell::Result<void> {
    shell::WindowSpec spec;
    spec.label = label;
    spec.title = "Bridge test";
    spec.width = 640;
    spec.height = 480;
    spec.url = url;
    auto seen = std::make_shared<int>(0);
    spec.on_navigation = [app, seen, results](const shell::Url& u) {
      const auto& s = u.str();
      if (s.find("/result?") == std::string::npos) return true;
      std::printf("result:%s\n", s.substr(s.find('?') + 1).c_str());
      std::fflush(stdout);
      if (++*seen == results) app.exit(0);
      return false;
    };
    auto w = app.create_window(std::move(spec));
    if (!w) return w.error();
    return {};
  });
  auto app = builder.build(test_config(api));
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().message.c_str());
    std::_Exit(3);
  }
  app->run([](const shell::AppHandle&, const shell::RunEvent&) {});
}

int scenario(const std::string& name) {
  if (name == "main") run_window("main", "app://localhost/calls.html", true, 2);
  if (name == "other-window") run_window("other", "app://localhost/calls.html", true, 2);
  if (name == "api-off") run_window("main", "app://localhost/calls.html", false, 2);
  if (name == "lifetime") run_window("main", "app://localhost/make.html", true, 1);
  std::fprintf(stderr, "unknown scenario %s\n", name.c_str());
  return 2;
}

// --- Tests (parent side) --------------------------------------------------------

struct Outcome {
  int status = -1;
  std::string out, err;
  // The JSON a page handed back under `key`, or null.
  json result(const std::string& key) const {
    const std::string marker = "result:" + key + "=";
    const auto at = out.find(marker);
    if (at == std::string::npos) return nullptr;
    const auto end = out.find('\n', at);
    std::string text = out.substr(at + marker.size(), end - at - marker.size());
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size()) {
        decoded += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += text[i];
      }
    }
    return json::parse(decoded, nullptr, false);
  }
};

Outcome spawn(const std::string& name) {
  const std::string out_path = testing::TempDir() + "/bridge-out-" + name;
  const std::string err_path = testing::TempDir() + "/bridge-err-" + name;
  pid_t pid = fork();
  if (pid == 0) {
    freopen(out_path.c_str(), "w", stdout);
    freopen(err_path.c_str(), "w", stderr);
    execl(self_path.c_str(), self_path.c_str(), ("--scenario=" + name).c_str(), nullptr);
    _exit(127);
  }
  int wstatus = 0;
  for (int i = 0; i < 300; ++i) {  // bounded: 30 s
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
  o.out = slurp(out_path);
  o.err = slurp(err_path);
  return o;
}

std::string error_of(const json& r, const char* name) { return r[name].value("err", std::string("(no error)")); }

TEST(Bridge, LocalPagesOfTheMainWindowReadButCannotChange) {
  auto o = spawn("main");
  ASSERT_EQ(o.status, 0) << o.err;
  const json r = o.result("main");
  ASSERT_TRUE(r.is_object()) << o.out;
  EXPECT_EQ(r["api"], true);
  EXPECT_EQ(r["name"]["ok"], "BridgeTest");
  EXPECT_EQ(r["version"]["ok"], "2.3.4");
  EXPECT_EQ(r["identifier"]["ok"], "org.example.bridgetest");
  EXPECT_EQ(r["title"]["ok"], "Bridge test");
  EXPECT_EQ(r["size"]["ok"]["width"], 640);
  EXPECT_EQ(r["size"]["ok"]["height"], 480);
  EXPECT_EQ(r["label"]["ok"], "main");
  EXPECT_EQ(r["join"]["ok"], "b/c.txt");
  // Refused, each naming what was refused.
  EXPECT_EQ(error_of(r, "setSize"), "\"window.set_size\" is not allowed for this page");
  EXPECT_EQ(error_of(r, "hide"), "\"window.hide\" is not allowed for this page");
  EXPECT_EQ(error_of(r, "close"), "\"window.close\" is not allowed for this page");
  EXPECT_EQ(error_of(r, "openPath"), "\"launcher.open_path\" is not allowed for this page");
  // Granted but with no URL scope: refused whatever the URL.
  EXPECT_NE(error_of(r, "openUrl").find("launcher.open_url"), std::string::npos) << r.dump();
  EXPECT_EQ(error_of(r, "unknown"), "unknown operation \"window.no_such_thing\"");
  EXPECT_EQ(error_of(r, "badArgs"), "\"path.join\": argument \"paths\" must be an array");
  EXPECT_EQ(error_of(r, "extraArgs"), "\"app.name\": unexpected argument \"sneaky\"");

  const json f = o.result("frame");
  ASSERT_TRUE(f.is_object()) << o.out;
  EXPECT_EQ(f["api"], "undefined");
  EXPECT_EQ(f["answered"], false);
}

TEST(Bridge, AnotherWindowLabelGetsNothing) {
  auto o = spawn("other-window");
  ASSERT_EQ(o.status, 0) << o.err;
  const json r = o.result("main");
  ASSERT_TRUE(r.is_object()) << o.out;
  EXPECT_EQ(r["api"], true);
  EXPECT_EQ(error_of(r, "name"), "\"app.name\" is not allowed for this page");
  EXPECT_EQ(error_of(r, "title"), "\"window.title\" is not allowed for this page");
}

TEST(Bridge, NoPageApiWhenTheConfigurationTurnsItOff) {
  auto o = spawn("api-off");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.result("main")["api"], false) << o.out;
}

TEST(Bridge, WhatAPageMakesGoesAwayWithItsDocument) {
  auto o = spawn("lifetime");
  ASSERT_EQ(o.status, 0) << o.err;
  const json r = o.result("after");
  ASSERT_TRUE(r.is_object()) << o.out;
  EXPECT_EQ(r["first"]["size"], json({{"width", 2}, {"height", 3}}));
  EXPECT_EQ(r["first"]["heard"], json({{"n", 1}}));
  EXPECT_EQ(error_of(r, "oldImage"), "\"image.size\": rid is not an image of this page");
}

}  // namespace

int main(int argc, char** argv) {
  char resolved[4096];
  self_path = "/proc/self/exe";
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
