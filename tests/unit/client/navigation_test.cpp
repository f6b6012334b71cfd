#include "app/navigation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "shell/top_frame_rules.h"
#include "shell/url.h"

using quillon::Route;

namespace {

struct Case {
  const char* url;
  Route route;
};

const Case CASES[] = {
    {"https://quillon.test/", Route::Stay},
    {"https://quillon.test/docs/page?q=1#top", Route::Stay},
    {"https://quillon.test:8443/x", Route::Stay},
    {"http://quillon.test/", Route::Stay},
    {"http://quillon.test:8080/a", Route::Stay},
    {"HTTPS://QUILLON.TEST/Upper", Route::Stay},
    {"https://user:pw@quillon.test/", Route::Stay},
    {"https://www.quillon.test/", Route::External},
    {"https://quillon.test.evil.example/", Route::External},
    {"https://evilquillon.test/", Route::External},
    {"https://quillon.test@evil.example/", Route::External},
    {"https://quillon.test./", Route::External},
    {"https://example.com/?next=https://quillon.test/", Route::External},
    {"http://localhost:5173/", Route::Stay},
    {"https://localhost/", Route::Stay},
    {"http://127.0.0.1/", Route::External},
    {"http://[::1]:8080/", Route::External},
    {"http://asset.localhost/x", Route::Stay},
    {"https://bücher.example/", Route::External},
    {"app://localhost/splash.html", Route::Stay},
    {"app://localhost/", Route::Stay},
    {"about:blank", Route::Stay},
    {"data:text/html,<p>hi</p>", Route::Stay},
    {"blob:https://quillon.test/7d9f0c1e", Route::Stay},
    {"file:///etc/hosts", Route::Stay},
    {"mailto:someone@example.com", Route::Stay},
    {"tel:+15551234567", Route::Stay},
    {"ws://example.com/socket", Route::Stay},
};

}  // namespace

// URLs go through WebKit's own parser first, as every navigation does.
TEST(NavigationPolicy, RoutesBySchemeAndHostAlone) {
  for (const auto& c : CASES) {
    auto url = shell::Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(quillon::route_for(*url), c.route) << c.url << " (host " << url->host().value_or("-") << ")";
  }
}

// The engine stops the window's top-frame pages by the rules made from
// stay_hosts() before their request, and only then asks the policy: the two
// must agree on every address, or a site page would never load, or another
// site's would be requested. The engine's URL filters are a subset of
// ECMAScript's regular expressions, applied in order as here, to the URL as
// the engine serialises it.
TEST(NavigationPolicy, TheTopFrameRulesStopExactlyWhatThePolicySendsAway) {
  const auto rules = nlohmann::json::parse(shell::top_frame_rules(quillon::stay_hosts()));
  for (const auto& c : CASES) {
    auto url = shell::Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    bool blocked = false;
    for (const auto& rule : rules) {
      ASSERT_EQ(rule["trigger"]["resource-type"], nlohmann::json({"document"}));
      ASSERT_EQ(rule["trigger"]["load-context"], nlohmann::json({"top-frame"}));
      const std::regex filter(rule["trigger"]["url-filter"].get<std::string>(), std::regex::icase);
      if (!std::regex_search(url->str(), filter)) continue;
      blocked = rule["action"]["type"] == "block";
    }
    EXPECT_EQ(blocked, c.route == Route::External) << url->str();
  }
}
