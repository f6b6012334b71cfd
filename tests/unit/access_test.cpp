#include "shell/access.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "app/config.h"
#include "app/site.h"
#include "shell/bridge.h"

namespace {

// The configuration the client ships, made as the client makes it at start.
const shell::Config& shipped() {
  // Made by the first caller and kept by a pointer that is not deleted, so references into it hold
  // until the process exits, whatever order the tests run in.
  static const shell::Config* config = [] {
    auto made = quillon::make_config();
    if (!made) {
      ADD_FAILURE() << "make_config: " << made.error().message;
      // The function must return a reference and has none to give, so the failure is recorded for
      // its message and the whole program stops.
      std::abort();
    }
    return new shell::Config(std::move(made).value());
  }();
  return *config;
}

// The reference points into the configuration kept by shipped() and stays valid as long as that
// does. Without a rule there is nothing to refer to, hence the abort here too.
const shell::Access& rule() {
  const auto* access = shipped().access.get();
  if (!access) {
    ADD_FAILURE() << "the shipped configuration has no access rule";
    std::abort();
  }
  return *access;
}

// The tests build URLs by appending to these, so SITE and LOCAL must end without a slash, and SITE
// without a port: one case below appends ":443/x" to it.
const std::string SITE = std::string(quillon::SITE_ORIGIN);
const std::string HOST = std::string(quillon::SITE_HOST);
const std::string LOCAL = shell::application_origin();

// A rule of the test's own, for what the resolver makes of other values.
shell::AccessSpec custom_rule() {
  // Filled by position: window pattern, whether local pages count, remote pattern, permissions. A
  // permission is either a group's set, as "app:default", or a single operation, as
  // "launcher.open_url".
  return {"main", true, "https://quillon.test/*", {"app:default", "window:default", "launcher.open_url"}};
}

// Matching follows the URL Pattern standard for "https://quillon.test/*":
// scheme, host and port are fixed; user information, path, query and
// fragment are wildcards. Inputs are parsed by the URL Standard first.
TEST(UrlPattern, MatchesExactlyTheOriginAndEveryPath) {
  // The pattern is a literal known to parse, so its value is taken at once; what parsing refuses
  // is the next test's matter.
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
                          "file:///*", "app://localhost/*", "quillon.test/*", "https:///*", "https://a..b/*",
                          "https://1/*", "https://0x7f.1/*", "https://xn--f.test/*", "https://foo.0x/*"}) {
    EXPECT_FALSE(shell::UrlPattern::parse(bad)) << bad;
  }
}

// The pattern has to cover the label from end to end, and case counts. "*" may stand for nothing,
// "?" takes exactly one character, and a backslash makes the next character literal. Pieces must
// come in order: "*a*b*" fails on "xxbxxaxx", where no "b" follows the "a".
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
  // Refused are an empty pattern, a class left open, a backslash with nothing after it and a range
  // that runs backwards.
  for (const char* bad : {"", "[abc", "a\\", "[z-a]"}) EXPECT_FALSE(shell::Glob::parse(bad)) << bad;
}

TEST(ShippedConfig, IdentityIconsAndPages) {
  const auto& c = shipped();
  EXPECT_EQ(c.package.product_name, "Quillon");
  EXPECT_EQ(c.package.version.str(), "1.0.1");
  EXPECT_EQ(c.package.version.major, 1u);
  EXPECT_EQ(c.package.version.minor, 0u);
  EXPECT_EQ(c.package.version.patch, 1u);
  EXPECT_TRUE(c.package.authors.empty());
  EXPECT_EQ(c.package.description, "Quillon macOS desktop client");
  EXPECT_EQ(c.package.package_name, "quillon-desktop");
  EXPECT_EQ(c.identifier, "com.quillon.desktop");
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/icon.icns", "icons/icon.png"}));
  EXPECT_EQ(c.content_security_policy, std::nullopt);
  EXPECT_TRUE(c.global_page_api);

  EXPECT_EQ(c.default_window_icon.width, 512u);
  EXPECT_EQ(c.default_window_icon.height, 512u);
  // 512 × 512 pixels at 4 bytes each make 1048576. The check ends the test on a mismatch, so the
  // loop below runs over whole pixels.
  ASSERT_EQ(c.default_window_icon.rgba.size(), 1048576u);
  bool opaque_somewhere = false;
  // Index 3 is the alpha byte of the first RGBA pixel, and steps of 4 stay on alpha. A single byte
  // other than zero is enough.
  for (std::size_t i = 3; i < c.default_window_icon.rgba.size(); i += 4) {
    opaque_somewhere = opaque_somewhere || c.default_window_icon.rgba[i] != 0;
  }
  EXPECT_TRUE(opaque_somewhere) << "the window icon is blank";

  for (const char* page : {"/splash.html", "/index.html"}) {
    const auto served = c.pages.inflate(page);
    ASSERT_TRUE(served) << page;
    // The tag is searched for without its closing bracket, so attributes on it do not matter.
    EXPECT_NE(served->find("<html"), std::string::npos) << page;
  }
  EXPECT_EQ(c.trusted_certificate_host, HOST);
}

TEST(ShippedAccessRule, GrantsTheDefaultSetOfEachGroupAndTheLauncherUrlInTheMainWindowOnly) {
  // Counts grants by the group of their operation; a group seen for the first time starts at zero.
  std::map<std::string, int> per_group;
  for (const auto& [name, grant] : rule().grants()) {
    // Null means the rule grants a name that the operation table does not hold. The test must end
    // there, since the group is read through this pointer.
    const auto* op = shell::find_operation(name);
    ASSERT_NE(op, nullptr) << name;
    ++per_group[std::string(op->group)];
    ASSERT_NE(grant.window, nullptr) << name;
    EXPECT_EQ(grant.window->pattern(), "main") << name;
    EXPECT_TRUE(grant.local) << name;
    // This operation has no remote pattern at all. It is checked apart and skipped, because the
    // assertion below would end the test at its null pointer.
    if (name == "image.from_path") {
      EXPECT_EQ(grant.remote, nullptr);
      EXPECT_FALSE(rule().allows(name, "main", SITE + "/any/page"));
      continue;
    }
    ASSERT_NE(grant.remote, nullptr) << name;
    EXPECT_EQ(grant.remote->pattern(), SITE + "/*") << name;
  }
  // The counts add up to the 93 expected below: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 + 1. When an
  // operation joins or leaves a granted set, its group's count and the total must change together.
  const std::map<std::string, int> expected = {{"app", 8},   {"event", 4},    {"image", 5},   {"menu", 22},
                                               {"path", 8},  {"resources", 1}, {"tray", 12},  {"webview", 4},
                                               {"window", 28}, {"launcher", 1}};
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(rule().grants().size(), 93u);
  // With the launcher's count of 1 above, this settles that opening a URL is the only launcher
  // operation granted.
  EXPECT_TRUE(rule().grants().contains("launcher.open_url"));
}

// Every operation granted is callable from the site and the local pages in
// the main window, and from nowhere else.
TEST(ShippedAccessRule, EachGrantHoldsForTheSiteAndLocalPagesOfTheMainWindowOnly) {
  // Goes through whatever the rule grants, so a new grant is covered without a change here. An
  // operation meant for local pages alone needs an exception like the one for image.from_path.
  for (const auto& [name, grant] : rule().grants()) {
    // Reading a file of the user's is for the client's own pages alone.
    EXPECT_EQ(rule().allows(name, "main", SITE + "/any/page?x#y"), name != "image.from_path") << name;
    EXPECT_TRUE(rule().allows(name, "main", LOCAL + "/splash.html")) << name;
    // The label starts with "main", so this fails if the window pattern is matched as a prefix.
    EXPECT_FALSE(rule().allows(name, "main-2", SITE + "/")) << name;
    EXPECT_FALSE(rule().allows(name, "main", "https://evil.example/")) << name;
  }
}

// Unlike the loop over the grants, this table names its operations, so one that drops out of the
// rule is noticed. The refused rows change the window or the page of a call that is otherwise
// granted, so the refusal can be laid to that one change.
TEST(ShippedAccessRule, DecidesByOperationWindowAndPage) {
  struct Case {
    std::string op, window, page;
    bool allowed;
  } cases[] = {
      // Reading the window is what a page may do, from the site or locally.
      {"window.title", "main", SITE + "/", true},
      {"window.inner_size", "main", SITE + "/a/b?c=d#e", true},
      {"window.title", "main", SITE + ":443/x", true},
      {"window.title", "main", LOCAL + "/splash.html", true},
      {"app.version", "main", LOCAL + "/index.html", true},
      {"window.toggle_maximize", "main", SITE + "/", true},
      {"tray.new", "main", SITE + "/", true},
      // Granted, but with no URL scope the launcher itself refuses every URL.
      {"launcher.open_url", "main", SITE + "/", true},
      // Any other window.
      {"window.title", "main-2", SITE + "/", false},
      {"window.title", "mainwindow", SITE + "/", false},
      {"window.title", "Main", SITE + "/", false},
      {"window.title", "xmain", SITE + "/", false},
      {"window.title", "", SITE + "/", false},
      {"window.title", "other", LOCAL + "/splash.html", false},
      // Any other page.
      {"window.title", "main", "http://" + HOST + "/", false},
      {"window.title", "main", "https://" + HOST + ":8443/", false},
      {"window.title", "main", "https://www." + HOST + "/", false},
      {"window.title", "main", "https://" + HOST + ".evil.example/", false},
      {"window.title", "main", "https://evil.example/?u=" + SITE + "/", false},
      {"window.title", "main", "https://evil.example/", false},
      {"window.title", "main", "http://localhost:8000/", false},
      {"window.title", "main", "about:blank", false},
      {"window.title", "main", "app://localhost:1/splash.html", false},
      {"window.title", "main", "app://other/splash.html", false},
      {"window.title", "main", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rule().allows(c.op, c.window, c.page), c.allowed) << c.op << " in " << c.window << " from " << c.page;
  }
  // Nothing that changes, shows, hides or closes a window or web view,
  // touches the application or opens a path, from either kind of page.
  for (const char* op : {"window.set_size", "window.set_position", "window.hide", "window.close", "window.show",
                         "window.create", "window.minimize", "window.set_title", "window.set_fullscreen",
                         "window.set_focus", "window.start_dragging", "webview.create", "webview.close",
                         "webview.set_size", "webview.set_zoom", "webview.clear_browsing_data", "app.show", "app.hide",
                         "app.set_theme", "app.set_dock_visibility", "app.remove_data_store", "launcher.open_path",
                         "launcher.reveal_item", "no.such.operation"}) {
    // A name that is no operation, the last in the list, is simply refused like one that is not
    // granted.
    EXPECT_FALSE(rule().allows(op, "main", SITE + "/")) << op;
    EXPECT_FALSE(rule().allows(op, "main", LOCAL + "/splash.html")) << op;
  }
}

TEST(AccessRule, ContextsOfPages) {
  using shell::PageContext;
  EXPECT_EQ(rule().context_of(LOCAL + "/splash.html"), PageContext::Local);
  EXPECT_EQ(rule().context_of(LOCAL + "/index.html?x"), PageContext::Local);
  EXPECT_EQ(rule().context_of(SITE + "/"), PageContext::Remote);
  EXPECT_EQ(rule().context_of("app://localhost:1/splash.html"), std::nullopt);
  EXPECT_EQ(rule().context_of("app://other/splash.html"), std::nullopt);
  EXPECT_EQ(rule().context_of("http://localhost/"), std::nullopt);
  EXPECT_EQ(rule().context_of("about:blank"), std::nullopt);

  // A rule without local pages grants them nothing.
  auto spec = custom_rule();
  // Switching local pages off must leave the remote side alone, so both are asked about the same
  // operation, which the rule gets from "app:default".
  spec.local_pages = false;
  auto remote_only = shell::AccessRule::resolve(spec).value();
  EXPECT_FALSE(remote_only.get()->allows("app.name", "main", LOCAL + "/splash.html"));
  EXPECT_TRUE(remote_only.get()->allows("app.name", "main", "https://quillon.test/"));
}

TEST(AccessRule, ValuesThatDoNotParseAreErrors) {
  // Applies one change to a fresh copy of the custom specification and returns what resolving it
  // gives, so no case sees the change of another.
  auto with = [](auto change) {
    auto spec = custom_rule();
    change(spec);
    return shell::AccessRule::resolve(spec);
  };
  EXPECT_FALSE(with([](auto& s) { s.window_pattern = "[main"; }));
  EXPECT_FALSE(with([](auto& s) { s.remote_pattern = "https://quillon.test/docs"; }));
  EXPECT_FALSE(with([](auto& s) { s.permissions.push_back("window:everything"); }));
  EXPECT_FALSE(with([](auto& s) { s.permissions.push_back("nothing:default"); }));
  EXPECT_FALSE(with([](auto& s) { s.permissions.push_back("window.teleport"); }));
  // The control case: the unchanged specification resolves, so each failure above comes from its
  // one change.
  EXPECT_TRUE(with([](auto&) {}));
}

// --- The bridge's decisions, with stand-in handlers ---------------------------------

struct Recorder {
  // Operation names in the order their handlers ran; a call the bridge refuses leaves no entry.
  std::vector<std::string> called;
  // The handlers hold a pointer to this recorder, so it must outlive the bridge that gets them.
  // The tests declare it first, and it is therefore destroyed last.
  shell::Handlers handlers() {
    shell::Handlers h;
    // Covers the whole operation table, because a bridge is not created when a granted operation
    // lacks its handler.
    for (const auto& op : shell::operations()) {
      h[std::string(op.name)] = [this](shell::Call call) {
        called.push_back(std::string(call.op.name));
        // Sends the arguments back as the result, so a test can read in "value" what the bridge
        // passed on after its checks.
        call.reply.ok(call.args);
      };
    }
    return h;
  }
};

// The page is what the caller reports, the view what the web view reports. An empty view means
// "same as the page", so disagreement has to be spelled out with a third argument.
shell::Caller caller(std::string window, std::string page, std::string view = "") {
  return {std::move(window), page, view.empty() ? page : view, "doc"};
}

// Works only for handlers that reply before handle() returns: the callback writes to a local by
// reference. If no reply came in that time, the result would be JSON null.
nlohmann::json ask(const shell::Bridge& bridge, const shell::Caller& who, const std::string& call) {
  nlohmann::json answer;
  bridge.handle(who, call, [&answer](std::string text) { answer = nlohmann::json::parse(text); });
  return answer;
}

// Both URLs must pass. A local page in a view that shows the site is refused although each would
// be granted by itself, while two pages of the same origin agree.
TEST(Bridge, JudgesEveryCallByWindowAndBothAccountsOfThePage) {
  Recorder rec;
  auto bridge = shell::Bridge::create(shipped().access, rec.handlers()).value();
  const std::string call = R"({"id":7,"op":"window.title","args":{}})";
  struct Case {
    shell::Caller who;
    bool granted;
  } cases[] = {
      {caller("main", SITE + "/x"), true},
      {caller("main", LOCAL + "/splash.html"), true},
      {caller("other", SITE + "/x"), false},
      {caller("main", "http://localhost:8000/"), false},
      {caller("main", "https://evil.example/"), false},
      // The page says one thing and the web view another: the page moved on.
      {caller("main", SITE + "/x", "https://evil.example/"), false},
      {caller("main", "https://evil.example/", SITE + "/x"), false},
      {caller("main", LOCAL + "/splash.html", SITE + "/"), false},
      // Same origin, another page of it: judged by the caller, granted.
      {caller("main", SITE + "/a", SITE + "/b"), true},
      {caller("main", "", SITE + "/"), false},
  };
  for (const auto& c : cases) {
    const auto answer = ask(*bridge, c.who, call);
    // The id comes back on refusals too, so a page can match the answer to its call.
    EXPECT_EQ(answer["id"], 7);
    EXPECT_EQ(answer["ok"], c.granted) << c.who.window << " " << c.who.page_url << " " << c.who.view_url;
    if (!c.granted) {
      EXPECT_EQ(answer["error"], "\"window.title\" is not allowed for this page");
    }
  }
  // Three of the ten rows are granted. The count shows that refused calls were stopped before
  // their handler and not merely answered with an error.
  EXPECT_EQ(rec.called.size(), 3u);
}

// Each row is granted by the rule, unknown or malformed names aside, so what decides is the shape
// of the call. Absent arguments count as an empty object. A null for the optional "ext" is dropped
// before the handler sees it, but a null "payload" is kept as a value. 1e300 is a JSON number and
// still refused, since it is no integer in range.
TEST(Bridge, ChecksArgumentsBeforeAnyHandlerRuns) {
  Recorder rec;
  auto bridge = shell::Bridge::create(shipped().access, rec.handlers()).value();
  const auto site = caller("main", SITE + "/");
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
    // A row with an error is compared by message alone; the others must succeed and echo exactly
    // the arguments given in the row.
    if (c.error) {
      EXPECT_EQ(answer["error"], c.error) << c.call;
    } else {
      EXPECT_EQ(answer["ok"], true) << c.call << " " << answer.dump();
      EXPECT_EQ(answer["value"], nlohmann::json::parse(c.args)) << c.call;
    }
  }
  // Text that is not JSON has no id to give back, so the id reads as null.
  EXPECT_EQ(ask(*bridge, site, "not json")["error"], "a call must be a JSON object");
  EXPECT_EQ(ask(*bridge, site, "not json")["id"], nullptr);
}

TEST(Bridge, EveryCallIsAnsweredOnceEvenWhenAHandlerDropsIt) {
  shell::Handlers handlers;
  // Takes the call and returns without touching its reply, so the answer has to arise from the
  // call being let go.
  for (const auto& op : shell::operations()) handlers[std::string(op.name)] = [](shell::Call) {};
  auto bridge = shell::Bridge::create(shipped().access, std::move(handlers)).value();
  int answers = 0;
  nlohmann::json last;
  bridge->handle(caller("main", SITE + "/"), R"({"id":"a","op":"app.name"})", [&](std::string text) {
    ++answers;
    last = nlohmann::json::parse(text);
  });
  // Checked right after handle() returns: the dropped call has been answered by then, once, as a
  // failure under its own id. That id is a string here, where other tests use numbers.
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(last["id"], "a");
  EXPECT_EQ(last["ok"], false);
}

// No file is opened, since the recorder's handler only echoes the path. The recorded list shows
// that the site's call did not reach it and the local page's did.
TEST(Bridge, ReadingTheUsersFilesIsForLocalPagesOnly) {
  Recorder rec;
  auto bridge = shell::Bridge::create(shipped().access, rec.handlers()).value();
  const std::string call = R"({"id":3,"op":"image.from_path","args":{"path":"/etc/shadow"}})";
  EXPECT_EQ(ask(*bridge, caller("main", SITE + "/"), call)["error"], "\"image.from_path\" is not allowed for this page");
  EXPECT_EQ(ask(*bridge, caller("main", LOCAL + "/index.html"), call)["ok"], true);
  EXPECT_EQ(rec.called, std::vector<std::string>{"image.from_path"});
}

TEST(Bridge, AGrantedOperationWithoutAHandlerStopsTheStart) {
  // The shipped rule grants operations and the handler table is empty, so creation fails with an
  // error instead of leaving the gap to the first call.
  auto bridge = shell::Bridge::create(shipped().access, {});
  ASSERT_FALSE(bridge);
  EXPECT_NE(bridge.error().message.find("has no handler"), std::string::npos);
  // With no rule, nothing is granted and nothing needs a handler.
  auto none = shell::Bridge::create(shell::AccessRule(), {});
  ASSERT_TRUE(none);
  nlohmann::json answer;
  (*none)->handle(caller("main", SITE + "/"), R"({"id":1,"op":"app.name"})",
                  [&](std::string t) { answer = nlohmann::json::parse(t); });
  // A known operation outside the rule gets the same message as one asked for from the wrong page,
  // and the empty handler table is not consulted.
  EXPECT_EQ(answer["error"], "\"app.name\" is not allowed for this page");
}

}  // namespace
