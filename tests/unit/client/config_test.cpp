/*
 * Holds the shipped configuration against what it must agree with: packaging files read from the
 * source and build trees, the embedded icon and pages, and the access rule that decides which page
 * may call which operation. The tests take the configuration from shipped() and the rule from
 * rule(); both are made once per process and only read here. The access tests go from the table of
 * grants, through a sweep of allows() over every grant, to hand-picked triples of operation,
 * window and page. The last test stands apart and feeds literals to the check on a site origin.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/client_config.h"
#include "app/site.h"
#include "shell/bridge.h"
#include "shipped_config.h"

namespace {

// A file that cannot be opened gives an empty string, not an error, because the iterators over a
// failed stream are at their end from the start. A missing file therefore shows up in the callers
// as text in which nothing is found. Binary mode keeps line ends as stored, which the searches for
// "\n" depend on.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the configuration calls the program is what the desktop, the
// package managers and the stores find in the packages: a docked window is
// matched to its launcher by the identifier, an update offer is compared with
// the package's version.
TEST(ShippedConfig, NamesTheProgramAsItsPackagesDo) {
  const auto& c = shipped();
  const auto& v = c.package.version;
  // Fails if the version's text has more than its three numbers, such as a pre-release suffix,
  // since this same text is looked for in the packaging files below.
  EXPECT_EQ(v.str(), std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch));

  // The identifier is part of the file name, so changing it without renaming the desktop entry
  // stops the test at the assertion below. This entry is read from the source tree; the metainfo,
  // CPack and plist files come from the build tree, which must have been configured first.
  const std::string desktop =
      read_file(std::string(QUILLON_SOURCE_DIR "/packaging/linux/") + c.identifier + ".desktop");
  ASSERT_FALSE(desktop.empty()) << "no desktop entry named after " << c.identifier;
  for (const std::string& line :
       {"Name=" + c.package.product_name, "Icon=" + c.identifier, "StartupWMClass=" + c.identifier}) {
    // The newline on each side demands a whole line: "Name=X" is not met by "GenericName=X" nor by
    // "Name=X Beta".
    EXPECT_NE(desktop.find("\n" + line + "\n"), std::string::npos) << line;
  }
  const std::string metainfo = read_file(std::string(QUILLON_BUILD_DIR "/packaging/") + c.identifier + ".metainfo.xml");
  EXPECT_NE(metainfo.find("<id>" + c.identifier + "</id>"), std::string::npos);
  // The closing quote keeps 1.0.1 from being found in 1.0.10, while the tag is left open so that
  // further attributes may follow the version.
  EXPECT_NE(metainfo.find("<release version=\"" + v.str() + "\""), std::string::npos);
  const std::string cpack = read_file(QUILLON_BUILD_DIR "/CPackConfig.cmake");
  EXPECT_NE(cpack.find("set(CPACK_PACKAGE_NAME \"" + c.package.package_name + "\")"), std::string::npos);
  EXPECT_NE(cpack.find("set(CPACK_PACKAGE_VERSION \"" + v.str() + "\")"), std::string::npos);
  const std::string plist = read_file(QUILLON_BUILD_DIR "/packaging/Info.plist");
  for (const auto& [key, value] : {std::pair{"CFBundleIdentifier", c.identifier},
                                   {"CFBundleName", c.package.product_name},
                                   {"CFBundleShortVersionString", v.str()}}) {
    // Key and value must be neighbours, with exactly one newline and two spaces between them, so
    // that a value found under another key does not count. Indenting the plist differently fails
    // here even when its values are right.
    EXPECT_NE(plist.find(std::string("<key>") + key + "</key>\n  <string>" + value + "</string>"), std::string::npos)
        << key;
  }
}

TEST(ShippedConfig, IconsAndPages) {
  const auto& c = shipped();
  EXPECT_EQ(c.default_window_icon.width, 512u);
  EXPECT_EQ(c.default_window_icon.height, 512u);
  // 512 x 512 pixels of four bytes each make 1048576.
  ASSERT_EQ(c.default_window_icon.rgba.size(), 1048576u);
  bool opaque_somewhere = false;
  // The bytes run R, G, B, A, so starting at 3 and stepping by 4 visits the alpha of each pixel.
  // One alpha above zero is enough.
  for (std::size_t i = 3; i < c.default_window_icon.rgba.size(); i += 4) {
    opaque_somewhere = opaque_somewhere || c.default_window_icon.rgba[i] != 0;
  }
  EXPECT_TRUE(opaque_somewhere) << "the window icon is blank";

  for (const char* page : {"/splash.html", "/index.html"}) {
    const auto served = c.pages.inflate(page);
    ASSERT_TRUE(served) << page;
    EXPECT_NE(served->find("<html"), std::string::npos) << page;
  }
  EXPECT_EQ(c.trusted_certificate_host, HOST);
}

TEST(ShippedAccessRule, GrantsTheDefaultSetOfEachGroupAndTheLauncherUrlInTheMainWindowOnly) {
  std::map<std::string, int> per_group;
  // Walks the rule's own table, so an operation granted by mistake is met here as well as one left
  // out. A granted name that the shell does not know has no group and stops the test.
  for (const auto& [name, grant] : rule().grants()) {
    const auto* op = shell::find_operation(name);
    ASSERT_NE(op, nullptr) << name;
    ++per_group[std::string(op->group)];
    ASSERT_NE(grant.window, nullptr) << name;
    // The window pattern has to be the plain name: a wildcard such as "main*" would let in further
    // windows.
    EXPECT_EQ(grant.window->pattern(), "main") << name;
    EXPECT_TRUE(grant.local) << name;
    // This is the one grant without a remote side. Its null is checked here, and the loop moves on
    // before the lines below would read a pattern through it.
    if (name == "image.from_path") {
      EXPECT_EQ(grant.remote, nullptr);
      EXPECT_FALSE(rule().allows(name, "main", SITE + "/any/page"));
      continue;
    }
    ASSERT_NE(grant.remote, nullptr) << name;
    EXPECT_EQ(grant.remote->pattern(), SITE + "/*") << name;
  }
  // The map is compared whole, so a group missing from this list fails just as a wrong count does.
  // The counts add up to the 94 grants checked below; adding or removing a grant means changing
  // both numbers.
  const std::map<std::string, int> expected = {{"app", 9},     {"event", 4},     {"image", 5}, {"menu", 22},
                                               {"path", 8},    {"resources", 1}, {"tray", 12}, {"webview", 4},
                                               {"window", 28}, {"launcher", 1}};
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(rule().grants().size(), 94u);
  EXPECT_TRUE(rule().grants().contains("launcher.open_url"));
  EXPECT_TRUE(rule().grants().contains("app.set_badge"));
}

// Every operation granted is callable from the site and the local pages in
// the main window, and from nowhere else.
TEST(ShippedAccessRule, EachGrantHoldsForTheSiteAndLocalPagesOfTheMainWindowOnly) {
  // The names come from the rule itself, so a new grant is covered without an edit here. Any
  // further operation meant for local pages alone needs its own exception beside image.from_path.
  for (const auto& [name, grant] : rule().grants()) {
    // Reading a file of the user's is for the client's own pages alone.
    EXPECT_EQ(rule().allows(name, "main", SITE + "/any/page?x#y"), name != "image.from_path") << name;
    EXPECT_TRUE(rule().allows(name, "main", LOCAL + "/splash.html")) << name;
    // "main-2" begins with the granted name, so matching windows by prefix would let it through.
    EXPECT_FALSE(rule().allows(name, "main-2", SITE + "/")) << name;
    EXPECT_FALSE(rule().allows(name, "main", "https://evil.example/")) << name;
  }
}

// The refused rows are near misses of allowed ones, each aimed at a loose comparison: "xmain" and
// "mainwindow" at substring matching, "Main" at ignoring case, the site's address inside a query
// at searching the whole URL. Port 443 is allowed because it is the default for https and so names
// the same origin, while 8443 names another.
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
      {"app.set_badge", "main", SITE + "/inbox", true},
      {"app.set_badge", "main-2", SITE + "/", false},
      {"app.set_badge", "main", "https://evil.example/", false},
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
    // A grant has separate remote and local sides, so a refusal for the site says nothing about
    // local pages and both are asked. A name that no operation has must be refused in the same
    // way.
    EXPECT_FALSE(rule().allows(op, "main", SITE + "/")) << op;
    EXPECT_FALSE(rule().allows(op, "main", LOCAL + "/splash.html")) << op;
  }
}

// The origin is wanted in the one form in which it can be compared and joined as text. ":443" is
// refused though it names the same origin, and so is a trailing slash, which would double up in
// joins such as SITE + "/any/page".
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
    // An empty answer means the origin is accepted.
    EXPECT_EQ(quillon::check_site_origin(c.origin).empty(), c.ok) << c.origin;
  }
}

}  // namespace
