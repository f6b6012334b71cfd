#include "shell/access.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

namespace {

// A rule of the test's own, for what the resolver makes of other values.
shell::AccessSpec custom_rule() {
  return {"main", true, "https://quillon.test/*", {"app:default", "window:default", "launcher.open_url"}};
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
      {"https://quillon.test:443/x", true},     // the default port is no port
      {"HTTPS://QUILLON.TEST/Upper", true},     // the parser lower-cases scheme and host
      {"https://quil%6Con.test/", true},        // hosts are percent-decoded
      {"https://user:pw@quillon.test/", true},  // user information is a wildcard
      {"https://quillon.test/%2e%2e/x", true},
      {"http://quillon.test/", false},  // another scheme
      {"wss://quillon.test/", false},
      {"https://quillon.test:8443/", false},  // another port
      {"https://quillon.test:80/", false},
      {"https://quillon.test./", false},              // a trailing dot is another host
      {"https://www.quillon.test/", false},           // ends with the site host
      {"https://quillon.test.evil.example/", false},  // starts with it
      {"https://evilquillon.test/", false},
      {"https://quillon.test@evil.example/", false},  // the site host as user information
      {"https://evil.example/?u=https://quillon.test/", false},
      {"https://quillon.tes/", false},
      {"blob:https://quillon.test/0d1e", false},  // an opaque origin of its own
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

  for (const char* bad :
       {"https://quillon.test", "https://quillon.test/", "https://quillon.test/a/*", "https://*.quillon.test/*",
        "https://quillon.test:*/*", "https://u@quillon.test/*", "https://quil%6Con.test/*", "https://[::1]/*",
        "https://quillon.test:99999/*", "file:///*", "app://localhost/*", "quillon.test/*", "https:///*",
        "https://a..b/*", "https://1/*", "https://0x7f.1/*", "https://xn--f.test/*", "https://foo.0x/*"}) {
    EXPECT_FALSE(shell::UrlPattern::parse(bad)) << bad;
  }
}

TEST(Glob, MatchesWholeLabels) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},   {"main", "Main", false},     {"main", "main2", false},
      {"main", "xmain", false}, {"main", "", false},         {"main*", "main-2", true},
      {"*", "", true},          {"*", "anything", true},     {"m?in", "main", true},
      {"m?in", "min", false},   {"*-[0-9]", "win-7", true},  {"*-[0-9]", "win-x", false},
      {"[!a]*", "bob", true},   {"[!a]*", "alice", false},   {"a\\*", "a*", true},
      {"a\\*", "ab", false},    {"*a*b*", "xxaxxbxx", true}, {"*a*b*", "xxbxxaxx", false},
  };
  for (const auto& c : cases) {
    auto glob = shell::Glob::parse(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.label), c.matches) << c.pattern << " / " << c.label;
  }
  for (const char* bad : {"", "[abc", "a\\", "[z-a]"}) EXPECT_FALSE(shell::Glob::parse(bad)) << bad;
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
  spec.local_pages = false;
  auto remote_only = shell::AccessRule::resolve(spec).value();
  EXPECT_FALSE(remote_only.get()->allows("app.name", "main", LOCAL + "/splash.html"));
  EXPECT_TRUE(remote_only.get()->allows("app.name", "main", "https://quillon.test/"));
}

TEST(AccessRule, ValuesThatDoNotParseAreErrors) {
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
  EXPECT_TRUE(with([](auto&) {}));
}

}  // namespace
