#include "shell/access.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell/bridge.h"

namespace {

shell::AccessSpec site_rule() {
  return {"main", true, "https://quillon.test/*",
          {"app:default", "event:default", "image:default", "menu:default", "path:default", "resources:default",
           "tray:default", "webview:default", "window:default", "launcher.open_url"}};
}

const shell::Access& rule() {
  static const shell::AccessRule resolved = shell::AccessRule::resolve(site_rule()).value();
  return *resolved.get();
}

// Matching follows the URL Pattern standard for "https://quillon.test/*":
// scheme, host and port are fixed; user information, path, query and
// fragment are wildcards. Inputs are parsed by the URL Standard first.
TEST(UrlPattern, MatchesExactlyTheOriginAndEveryPath) {
  auto pattern = shell::UrlPattern::parse("https://quillon.test/*").value();
  struct Case {
    const char* url;
    bool matches;
  } cases[] = {
      {"https://quillon.test/", true},
      {"https://quillon.test", true},
      {"https://quillon.test/a/b?c=d#e", true},
      {"https://quillon.test:443/x", true},            // the default port is no port
      {"HTTPS://QUILLON.TEST/Upper", true},            // the parser lower-cases scheme and host
      {"https://quil%6Con.test/", true},               // hosts are percent-decoded
      {"https://user:pw@quillon.test/", true},         // user information is a wildcard
      {"https://quillon.test/%2e%2e/x", true},
      {"http://quillon.test/", false},                 // another scheme
      {"wss://quillon.test/", false},
      {"https://quillon.test:8443/", false},           // another port
      {"https://quillon.test:80/", false},
      {"https://quillon.test./", false},               // a trailing dot is another host
      {"https://www.quillon.test/", false},            // ends with the site host
      {"https://quillon.test.evil.example/", false},   // starts with it
      {"https://evilquillon.test/", false},
      {"https://quillon.test@evil.example/", false},   // the site host as user information
      {"https://evil.example/?u=https://quillon.test/", false},
      {"https://quillon.tes/", false},
      {"blob:https://quillon.test/0d1e", false},       // an opaque origin of its own
      {"about:blank", false},
      {"app://localhost/splash.html", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern.matches(c.url), c.matches) << c.url;
}

TEST(UrlPattern, CanonicalisesThePatternAndRefusesShapesItCannotMatchExactly) {
  auto upper = shell::UrlPattern::parse("HTTPS://Quillon.Test:443/*");
  ASSERT_TRUE(upper);
  EXPECT_TRUE(upper->matches("https://quillon.test/x"));
  auto port = shell::UrlPattern::parse("http://localhost:8080/*");
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->matches("http://localhost:8080/"));
  EXPECT_FALSE(port->matches("http://localhost/"));

  for (const char* bad : {"https://quillon.test", "https://quillon.test/", "https://quillon.test/a/*",
                          "https://*.quillon.test/*", "https://quillon.test:*/*", "https://u@quillon.test/*",
                          "https://quil%6Con.test/*", "https://[::1]/*", "https://quillon.test:99999/*",
                          "file:///*", "app://localhost/*", "quillon.test/*", "https:///*", "https://a..b/*"}) {
    EXPECT_FALSE(shell::UrlPattern::parse(bad)) << bad;
  }
}

TEST(Glob, MatchesWholeLabels) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},       {"main", "Main", false},     {"main", "main2", false},
      {"main", "xmain", false},     {"main", "", false},         {"main*", "main-2", true},
      {"*", "", true},              {"*", "anything", true},     {"m?in", "main", true},
      {"m?in", "min", false},       {"*-[0-9]", "win-7", true},  {"*-[0-9]", "win-x", false},
      {"[!a]*", "bob", true},       {"[!a]*", "alice", false},   {"a\\*", "a*", true},
      {"a\\*", "ab", false},        {"*a*b*", "xxaxxbxx", true}, {"*a*b*", "xxbxxaxx", false},
  };
  for (const auto& c : cases) {
    auto glob = shell::Glob::parse(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.label), c.matches) << c.pattern << " / " << c.label;
  }
  for (const char* bad : {"", "[abc", "a\\", "[z-a]"}) EXPECT_FALSE(shell::Glob::parse(bad)) << bad;
}

TEST(AccessRule, GrantsTheDefaultSetsOfEachGroupAndTheLauncherUrl) {
  std::map<std::string, int> per_group;
  for (const auto& [name, grant] : rule().grants()) {
    const auto* op = shell::find_operation(name);
    ASSERT_NE(op, nullptr) << name;
    ++per_group[std::string(op->group)];
    // Reading a file of the user's is for the client's own pages alone.
    EXPECT_EQ(rule().allows(name, "main", "https://quillon.test/any/page?x#y"), name != "image.from_path") << name;
    EXPECT_TRUE(rule().allows(name, "main", "app://localhost/splash.html")) << name;
    EXPECT_FALSE(rule().allows(name, "other", "https://quillon.test/")) << name;
    EXPECT_FALSE(rule().allows(name, "main", "http://localhost:8000/")) << name;
  }
  const std::map<std::string, int> expected = {{"app", 8},   {"event", 4},    {"image", 5},   {"menu", 22},
                                               {"path", 8},  {"resources", 1}, {"tray", 12},  {"webview", 4},
                                               {"window", 28}, {"launcher", 1}};
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(rule().grants().size(), 93u);
}

TEST(AccessRule, RefusesEverythingThatChangesWindowsOrLeavesThePage) {
  for (const char* op : {"window.set_size", "window.set_position", "window.hide", "window.close", "window.show",
                         "window.create", "window.minimize", "window.set_title", "window.set_fullscreen",
                         "webview.create", "webview.close", "webview.set_zoom", "webview.clear_browsing_data",
                         "app.hide", "app.set_theme", "app.set_dock_visibility", "app.remove_data_store",
                         "launcher.open_path", "launcher.reveal_item", "no.such.operation"}) {
    EXPECT_FALSE(rule().allows(op, "main", "https://quillon.test/")) << op;
    EXPECT_FALSE(rule().allows(op, "main", "app://localhost/splash.html")) << op;
  }
  // Every operation the table knows and the rule does not grant is one of
  // those changes: no read is left out by accident.
  for (const auto& op : shell::operations()) {
    if (rule().grants().contains(op.name)) continue;
    EXPECT_FALSE(op.in_default) << op.name;
  }
}

TEST(AccessRule, ContextsOfPages) {
  using shell::PageContext;
  EXPECT_EQ(rule().context_of("app://localhost/splash.html"), PageContext::Local);
  EXPECT_EQ(rule().context_of("app://localhost/index.html?x"), PageContext::Local);
  EXPECT_EQ(rule().context_of("https://quillon.test/"), PageContext::Remote);
  EXPECT_EQ(rule().context_of("app://localhost:1/splash.html"), std::nullopt);
  EXPECT_EQ(rule().context_of("app://other/splash.html"), std::nullopt);
  EXPECT_EQ(rule().context_of("http://localhost/"), std::nullopt);
  EXPECT_EQ(rule().context_of("about:blank"), std::nullopt);

  // A rule without local pages grants them nothing.
  auto spec = site_rule();
  spec.local_pages = false;
  auto remote_only = shell::AccessRule::resolve(spec).value();
  EXPECT_FALSE(remote_only.get()->allows("app.name", "main", "app://localhost/splash.html"));
  EXPECT_TRUE(remote_only.get()->allows("app.name", "main", "https://quillon.test/"));
}

TEST(AccessRule, ValuesThatDoNotParseAreErrors) {
  auto with = [](auto change) {
    auto spec = site_rule();
    change(spec);
    return shell::AccessRule::resolve(spec);
  };
  EXPECT_FALSE(with([](auto& s) { s.window_pattern = "[main"; }));
  EXPECT_FALSE(with([](auto& s) { s.remote_pattern = "https://quillon.test/docs"; }));
  EXPECT_FALSE(with([](auto& s) { s.permissions.push_back("window:everything"); }));
  EXPECT_FALSE(with([](auto& s) { s.permissions.push_back("nothing:default"); }));
  EXPECT_FALSE(with([](auto& s) { s.permissions.push_back("window.teleport"); }));
  EXPECT_TRUE(with([](auto&) {}));
}

// --- The bridge's decisions, with stand-in handlers ---------------------------------

struct Recorder {
  std::vector<std::string> called;
  shell::Handlers handlers() {
    shell::Handlers h;
    for (const auto& op : shell::operations()) {
      h[std::string(op.name)] = [this](shell::Call call) {
        called.push_back(std::string(call.op.name));
        call.reply.ok(call.args);
      };
    }
    return h;
  }
};

shell::Caller caller(std::string window, std::string page, std::string view = "") {
  return {std::move(window), page, view.empty() ? page : view, "doc"};
}

nlohmann::json ask(const shell::Bridge& bridge, const shell::Caller& who, const std::string& call) {
  nlohmann::json answer;
  bridge.handle(who, call, [&answer](std::string text) { answer = nlohmann::json::parse(text); });
  return answer;
}

TEST(Bridge, JudgesEveryCallByWindowAndBothAccountsOfThePage) {
  Recorder rec;
  auto bridge = shell::Bridge::create(shell::AccessRule::resolve(site_rule()).value(), rec.handlers()).value();
  const std::string call = R"({"id":7,"op":"window.title","args":{}})";
  struct Case {
    shell::Caller who;
    bool granted;
  } cases[] = {
      {caller("main", "https://quillon.test/x"), true},
      {caller("main", "app://localhost/splash.html"), true},
      {caller("other", "https://quillon.test/x"), false},
      {caller("main", "http://localhost:8000/"), false},
      {caller("main", "https://evil.example/"), false},
      // The page says one thing and the web view another: the page moved on.
      {caller("main", "https://quillon.test/x", "https://evil.example/"), false},
      {caller("main", "https://evil.example/", "https://quillon.test/x"), false},
      {caller("main", "app://localhost/splash.html", "https://quillon.test/"), false},
      // Same origin, another page of it: judged by the caller, granted.
      {caller("main", "https://quillon.test/a", "https://quillon.test/b"), true},
      {caller("main", "", "https://quillon.test/"), false},
  };
  for (const auto& c : cases) {
    const auto answer = ask(*bridge, c.who, call);
    EXPECT_EQ(answer["id"], 7);
    EXPECT_EQ(answer["ok"], c.granted) << c.who.window << " " << c.who.page_url << " " << c.who.view_url;
    if (!c.granted) {
      EXPECT_EQ(answer["error"], "\"window.title\" is not allowed for this page");
    }
  }
  EXPECT_EQ(rec.called.size(), 3u);
}

TEST(Bridge, ChecksArgumentsBeforeAnyHandlerRuns) {
  Recorder rec;
  auto bridge = shell::Bridge::create(shell::AccessRule::resolve(site_rule()).value(), rec.handlers()).value();
  const auto site = caller("main", "https://quillon.test/");
  struct Case {
    const char* call;
    const char* error;  // null: passes, and the handler sees these arguments
    const char* args = nullptr;
  } cases[] = {
      {R"({"id":1,"op":"path.basename","args":{"path":"/a/b.txt","ext":".txt"}})", nullptr,
       R"({"path":"/a/b.txt","ext":".txt"})"},
      {R"({"id":1,"op":"path.basename","args":{"path":"/a/b.txt","ext":null}})", nullptr, R"({"path":"/a/b.txt"})"},
      {R"({"id":1,"op":"app.name"})", nullptr, "{}"},
      {R"({"id":1,"op":"path.basename","args":{}})", "\"path.basename\": missing argument \"path\""},
      {R"({"id":1,"op":"path.basename","args":{"path":3}})", "\"path.basename\": argument \"path\" must be a string"},
      {R"({"id":1,"op":"image.size","args":{"rid":0}})", "\"image.size\": argument \"rid\" must be a resource id"},
      {R"({"id":1,"op":"image.size","args":{"rid":1.5}})", "\"image.size\": argument \"rid\" must be a resource id"},
      {R"({"id":1,"op":"image.new","args":{"rgba":"","width":1e300,"height":1}})",
       "\"image.new\": argument \"width\" must be an integer"},
      {R"({"id":1,"op":"event.emit","args":{"event":"x","payload":null}})", nullptr, R"({"event":"x","payload":null})"},
      {R"({"id":1,"op":"app.name","args":[1]})", "\"app.name\": the arguments must be an object"},
      {R"({"id":1,"op":"app.name","args":{"x":1}})", "\"app.name\": unexpected argument \"x\""},
      {R"({"id":1,"op":"nope"})", "unknown operation \"nope\""},
      {R"({"id":1})", "a call must name its operation"},
  };
  for (const auto& c : cases) {
    const auto answer = ask(*bridge, site, c.call);
    if (c.error) {
      EXPECT_EQ(answer["error"], c.error) << c.call;
    } else {
      EXPECT_EQ(answer["ok"], true) << c.call << " " << answer.dump();
      EXPECT_EQ(answer["value"], nlohmann::json::parse(c.args)) << c.call;
    }
  }
  EXPECT_EQ(ask(*bridge, site, "not json")["error"], "a call must be a JSON object");
  EXPECT_EQ(ask(*bridge, site, "not json")["id"], nullptr);
}

TEST(Bridge, EveryCallIsAnsweredOnceEvenWhenAHandlerDropsIt) {
  shell::Handlers handlers;
  for (const auto& op : shell::operations()) handlers[std::string(op.name)] = [](shell::Call) {};
  auto bridge = shell::Bridge::create(shell::AccessRule::resolve(site_rule()).value(), std::move(handlers)).value();
  int answers = 0;
  nlohmann::json last;
  bridge->handle(caller("main", "https://quillon.test/"), R"({"id":"a","op":"app.name"})", [&](std::string text) {
    ++answers;
    last = nlohmann::json::parse(text);
  });
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(last["id"], "a");
  EXPECT_EQ(last["ok"], false);
}

TEST(Bridge, ReadingTheUsersFilesIsForLocalPagesOnly) {
  Recorder rec;
  auto bridge = shell::Bridge::create(shell::AccessRule::resolve(site_rule()).value(), rec.handlers()).value();
  const std::string call = R"({"id":3,"op":"image.from_path","args":{"path":"/etc/shadow"}})";
  EXPECT_EQ(ask(*bridge, caller("main", "https://quillon.test/"), call)["error"],
            "\"image.from_path\" is not allowed for this page");
  EXPECT_EQ(ask(*bridge, caller("main", "app://localhost/index.html"), call)["ok"], true);
  EXPECT_EQ(rec.called, std::vector<std::string>{"image.from_path"});
}

TEST(Bridge, AGrantedOperationWithoutAHandlerStopsTheStart) {
  auto bridge = shell::Bridge::create(shell::AccessRule::resolve(site_rule()).value(), {});
  ASSERT_FALSE(bridge);
  EXPECT_NE(bridge.error().message.find("has no handler"), std::string::npos);
  // With no rule, nothing is granted and nothing needs a handler.
  auto none = shell::Bridge::create(shell::AccessRule(), {});
  ASSERT_TRUE(none);
  nlohmann::json answer;
  (*none)->handle(caller("main", "https://quillon.test/"), R"({"id":1,"op":"app.name"})",
                  [&](std::string t) { answer = nlohmann::json::parse(t); });
  EXPECT_EQ(answer["error"], "\"app.name\" is not allowed for this page");
}

}  // namespace
