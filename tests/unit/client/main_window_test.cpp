/*
 * Tests what the main window decides when its web content fails: whether to reload after a web
 * process dies, which addresses count as the site's, and which failed loads bring up the error
 * panel. WebProcessRecovery is the one part with state, driven here by the times of deaths and by
 * finished loads; the rest are plain functions of their arguments. They meet in the panel's
 * address, which is the splash page with the failed address in its query, while retry_url picks
 * the address to load again.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using quillon::Recovery;
using quillon::WebProcessRecovery;
using Kind = shell::LoadFailure::Kind;
using namespace std::chrono_literals;

// Each case is a run of events: a death at a time in seconds, or 'L', a page
// that loaded to the end; with the answer each death gets.
TEST(WebProcessRecovery, ReloadsUntilThreeDeathsInAMinuteThenFallsBackOnceThenWaits) {
  struct Event {
    char what;  // 'D' death, 'L' a page loaded
    int at_s;
    // Not looked at for an 'L' event; those rows carry R only to fill the field.
    Recovery expect;
  };
  constexpr auto R = Recovery::Reload, F = Recovery::Fallback, E = Recovery::ErrorPanel;
  // A death exactly 60 seconds old no longer counts. With deaths at 0, 30, 60, 90 and 119, the one
  // at 60 has only 30 beside it and the one at 90 only 60, so both reload; at 119 those at 60 and
  // 90 are still inside, which makes three. After the fallback, either a finished load or a quiet
  // minute brings reloading back.
  struct Case {
    const char* name;
    std::vector<Event> events;
  } cases[] = {
      {"two deaths reload", {{'D', 0, R}, {'D', 1, R}}},
      {"the third in a minute falls back", {{'D', 0, R}, {'D', 1, R}, {'D', 2, F}}},
      {"a death after the fallback waits for the user",
       {{'D', 0, R}, {'D', 1, R}, {'D', 2, F}, {'D', 3, E}, {'D', 4, E}}},
      {"a finished load starts the count again",
       {{'D', 0, R}, {'D', 1, R}, {'L', 2, R}, {'D', 3, R}, {'D', 4, R}, {'D', 5, F}}},
      {"a finished load after the fallback", {{'D', 0, R}, {'D', 1, R}, {'D', 2, F}, {'L', 3, R}, {'D', 4, R}}},
      {"spread over more than a minute", {{'D', 0, R}, {'D', 30, R}, {'D', 60, R}, {'D', 90, R}, {'D', 119, F}}},
      {"exactly a minute apart is outside", {{'D', 0, R}, {'D', 30, R}, {'D', 60, R}, {'D', 61, F}}},
      {"the minute ends after the fallback: reloading again", {{'D', 0, R}, {'D', 1, R}, {'D', 2, F}, {'D', 200, R}}},
  };
  // Times are handed in as offsets from a fixed instant, so no test waits. Starting 1000 hours
  // past the clock's epoch keeps a look one minute back clear of the epoch.
  const auto t0 = WebProcessRecovery::Clock::time_point{} + 1000h;
  for (const auto& c : cases) {
    // A new object for each case, since deaths counted in one run would bring the next one's
    // fallback forward.
    WebProcessRecovery recovery;
    int n = 0;
    for (const auto& e : c.events) {
      // Loads are numbered too, so the number in a failure message is the position in the row.
      ++n;
      if (e.what == 'L') {
        recovery.on_page_loaded();
        continue;
      }
      EXPECT_EQ(recovery.on_gone(t0 + std::chrono::seconds(e.at_s)), e.expect) << c.name << ", event " << n;
    }
  }
}

// The bare origin without a slash is refused: an https address that has been through a URL parser
// has at least "/" as its path.
TEST(SiteUrl, OnlyTheSiteOriginItself) {
  struct Case {
    const char* url;
    bool site;
  } cases[] = {
      {"https://quillon.test/", true},        {"https://quillon.test/a/b?c=d#e", true},
      {"http://quillon.test/", false},        {"https://quillon.test:8443/", false},
      {"https://www.quillon.test/", false},   {"https://quillon.test.evil.example/", false},
      {"https://user@quillon.test/", false},  {"https://quillon.test", false},
      {"app://localhost/splash.html", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(quillon::is_site_url(c.url), c.site) << c.url;
}

TEST(ErrorPanel, CarriesTheAddressPercentEncoded) {
  // "?", "&" and "#" have to be escaped, or they would cut the address short inside the panel's
  // own query. The é becomes two escapes, %C3%A9, one for each of its UTF-8 bytes, and a space
  // becomes %20, not "+".
  EXPECT_EQ(quillon::error_panel_url("https://quillon.test/a b?x=1&y=é#f"),
            "app://localhost/splash.html?failed=https%3A%2F%2Fquillon.test%2Fa%20b%3Fx%3D1%26y%3D%C3%A9%23f");
  // Only an address of the site is retried as it stands; any other, an empty one included, becomes
  // the site's root.
  EXPECT_EQ(quillon::retry_url("https://quillon.test/x"), "https://quillon.test/x");
  EXPECT_EQ(quillon::retry_url("https://example.com/x"), "https://quillon.test/");
  EXPECT_EQ(quillon::retry_url(""), "https://quillon.test/");
}

TEST(ErrorPanel, ShownForFailedSiteLoadsAndForRefusalsThatWouldLeaveOurPageBlank) {
  const std::string site_page = "https://quillon.test/articles/";
  const std::string splash = "app://localhost/splash.html";
  const std::string panel_for_page = quillon::error_panel_url("https://quillon.test/next");
  const std::string panel_for_root = quillon::error_panel_url("https://quillon.test/");
  struct Case {
    const char* name;
    // In order: the kind, the address that failed, and the page the window was on. A refused
    // address is not the site's, so its panel offers the site's root instead; with a site page
    // still showing, a refusal needs no panel.
    shell::LoadFailure failure;
    std::optional<std::string> panel;
  } cases[] = {
      {"tls on a site page", {Kind::Tls, "https://quillon.test/next", site_page}, panel_for_page},
      {"network on a site page", {Kind::Network, "https://quillon.test/next", site_page}, panel_for_page},
      {"network leaving the splash", {Kind::Network, "https://quillon.test/", splash}, panel_for_root},
      {"network, not the site's", {Kind::Network, "http://localhost:5173/", site_page}, std::nullopt},
      {"tls, not the site's", {Kind::Tls, "https://www.quillon.test/", site_page}, std::nullopt},
      {"cancelled", {Kind::Cancelled, "https://quillon.test/next", site_page}, std::nullopt},
      {"cancelled on the splash", {Kind::Cancelled, "https://quillon.test/", splash}, std::nullopt},
      {"refused on a site page", {Kind::Refused, "https://example.com/", site_page}, std::nullopt},
      {"refused leaving the splash", {Kind::Refused, "https://example.com/", splash}, panel_for_root},
      {"refused leaving the fallback",
       {Kind::Refused, "https://example.com/", "app://localhost/index.html"},
       panel_for_root},
      {"refused leaving the panel", {Kind::Refused, "https://example.com/", panel_for_page}, panel_for_root},
  };
  for (const auto& c : cases) EXPECT_EQ(quillon::error_panel_for(c.failure), c.panel) << c.name;
}
