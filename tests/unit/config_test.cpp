/*
 * Pins down the configuration the client ships with: its identity, icon and pages, and above all
 * what its access rule grants. The rule is examined from two sides. Some tests walk through the
 * grants and check the window and page patterns each one carries, while others ask allows() about
 * particular operations, windows and pages. Counts are exact, so adding or removing a grant means
 * changing the tables here as well. The last test covers the check on the form of the site's
 * origin.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/site.h"
#include "shell/bridge.h"
#include "shipped_config.h"

namespace {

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
  // Four bytes for each pixel: 512 * 512 * 4 = 1048576. The loop below relies on this layout.
  ASSERT_EQ(c.default_window_icon.rgba.size(), 1048576u);
  bool opaque_somewhere = false;
  // Starts at the fourth byte and steps by four, so it reads just the alpha of each pixel. One
  // that is not zero is enough to show that the icon is not wholly transparent.
  for (std::size_t i = 3; i < c.default_window_icon.rgba.size(); i += 4) {
    opaque_somewhere = opaque_somewhere || c.default_window_icon.rgba[i] != 0;
  }
  EXPECT_TRUE(opaque_somewhere) << "the window icon is blank";

  for (const char* page : {"/splash.html", "/index.html"}) {
    const auto served = c.pages.inflate(page);
    // Fatal because the page is dereferenced next, which needs a result to be there.
    ASSERT_TRUE(served) << page;
    EXPECT_NE(served->find("<html"), std::string::npos) << page;
  }
  EXPECT_EQ(c.trusted_certificate_host, HOST);
}

TEST(ShippedAccessRule, GrantsTheDefaultSetOfEachGroupAndTheLauncherUrlInTheMainWindowOnly) {
  // Counts grants by the group of their operation, including the local-only one that leaves the
  // loop early.
  std::map<std::string, int> per_group;
  for (const auto& [name, grant] : rule().grants()) {
    const auto* op = shell::find_operation(name);
    // A name in the rule that is no known operation would have no group to count under, so stop
    // here.
    ASSERT_NE(op, nullptr) << name;
    ++per_group[std::string(op->group)];
    // Pointers to patterns may be null, so each is checked before its pattern is read.
    ASSERT_NE(grant.window, nullptr) << name;
    EXPECT_EQ(grant.window->pattern(), "main") << name;
    EXPECT_TRUE(grant.local) << name;
    // The one grant without a remote pattern: local pages have it and the site does not. It must
    // skip the remote checks below, which demand a pattern.
    if (name == "image.from_path") {
      EXPECT_EQ(grant.remote, nullptr);
      EXPECT_FALSE(rule().allows(name, "main", SITE + "/any/page"));
      continue;
    }
    ASSERT_NE(grant.remote, nullptr) << name;
    EXPECT_EQ(grant.remote->pattern(), SITE + "/*") << name;
  }
  // These add up to the 93 grants expected below. The five of "image" include image.from_path.
  const std::map<std::string, int> expected = {{"app", 8},     {"event", 4},     {"image", 5}, {"menu", 22},
                                               {"path", 8},    {"resources", 1}, {"tray", 12}, {"webview", 4},
                                               {"window", 28}, {"launcher", 1}};
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(rule().grants().size(), 93u);
  // The count shows that the launcher has one grant, and this shows which one it is.
  EXPECT_TRUE(rule().grants().contains("launcher.open_url"));
}

// Every operation granted is callable from the site and the local pages in
// the main window, and from nowhere else.
TEST(ShippedAccessRule, EachGrantHoldsForTheSiteAndLocalPagesOfTheMainWindowOnly) {
  for (const auto& [name, grant] : rule().grants()) {
    // Reading a file of the user's is for the client's own pages alone.
    EXPECT_EQ(rule().allows(name, "main", SITE + "/any/page?x#y"), name != "image.from_path") << name;
    EXPECT_TRUE(rule().allows(name, "main", LOCAL + "/splash.html")) << name;
    // The pattern "main" has to match the whole window name, not just its beginning.
    EXPECT_FALSE(rule().allows(name, "main-2", SITE + "/")) << name;
    EXPECT_FALSE(rule().allows(name, "main", "https://evil.example/")) << name;
  }
}

// Window names are compared whole and by case, so "Main", "xmain" and "mainwindow" all fail. Pages
// are judged by scheme, host and port: port 443 is the default for https and still matches, while
// 8443 does not, nor does the site's address inside another page's query.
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
  for (const char* op : {"window.set_size",
                         "window.set_position",
                         "window.hide",
                         "window.close",
                         "window.show",
                         "window.create",
                         "window.minimize",
                         "window.set_title",
                         "window.set_fullscreen",
                         "window.set_focus",
                         "window.start_dragging",
                         "webview.create",
                         "webview.close",
                         "webview.set_size",
                         "webview.set_zoom",
                         "webview.clear_browsing_data",
                         "app.show",
                         "app.hide",
                         "app.set_theme",
                         "app.set_dock_visibility",
                         "app.remove_data_store",
                         "launcher.open_path",
                         "launcher.reveal_item",
                         "no.such.operation"}) {
    // Both kinds of page are asked, since a grant can hold for one and not the other. The last
    // name in the list is no operation at all and is simply refused.
    EXPECT_FALSE(rule().allows(op, "main", SITE + "/")) << op;
    EXPECT_FALSE(rule().allows(op, "main", LOCAL + "/splash.html")) << op;
  }
}

TEST(SiteOrigin, OnlyAnHttpsOriginWithALowerCaseHostAndDefaultPort) {
  struct Case {
    const char* origin;
    bool ok;
  } cases[] = {
      {"https://quillon.test", true},
      {"https://quillon.com", true},
      {"http://quillon.test", false},
      {"https://quillon.test:443", false},
      {"https://quillon.test/", false},
      {"https://Quillon.test", false},
      {"https://user@quillon.test", false},
      {"https://", false},
      {"quillon.test", false},
      {"https://quillon.test/path", false},
  };
  for (const auto& c : cases) {
    // The check returns a complaint, and an empty one means that the origin is accepted. The form
    // is strict: even a trailing slash or the default port written out is refused, although a
    // browser would treat them as the same site.
    EXPECT_EQ(quillon::check_site_origin(c.origin).empty(), c.ok) << c.origin;
  }
}

}  // namespace
