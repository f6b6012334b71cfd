// The client's own pages as the build embeds them: every path a page asks
// for lands on one of them, and they are served as generated, with this
// build's site in them.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/embedded.h"
#include "app/site.h"
#include "shell/page_store.h"

namespace {

// A file that cannot be opened records a failure but does not end the test, because EXPECT lets
// the helper return; the caller then gets an empty string. Binary mode matters for the
// byte-for-byte comparison.
std::string read_generated(const std::string& name) {
  std::ifstream in(std::string(QUILLON_BUILD_DIR) + "/generated/pages/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read the generated " << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Lookup {
  const char* path;
  const char* key;
};

// The path is unescaped once, loses at most one trailing slash and is then tried as a key, with
// and without ".html"; whatever matches nothing gets the index page. So "/%73plash" becomes
// "/splash" and finds "/splash.html", while "/splash//" still ends in a slash after losing one and
// falls back. Case counts, and dot segments are not resolved.
TEST(PageLookup, AnswersEveryPathWithOneOfTheEmbeddedPages) {
  const Lookup cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/splash", "/splash.html"},
      {"/splash.html", "/splash.html"},
      {"/splash/", "/splash.html"},
      {"/splash.html/", "/splash.html"},
      {"/%73plash.html", "/splash.html"},
      {"/%73plash", "/splash.html"},
      {"/index", "/index.html"},
      {"/index.html", "/index.html"},
      {"/nope", "/index.html"},
      {"/nope/", "/index.html"},
      {"//", "/index.html"},
      {"//splash.html", "/index.html"},
      {"/%2Fsplash.html", "/index.html"},
      {"/splash//", "/index.html"},
      {"/SPLASH.html", "/index.html"},
      // Dot segments and escapes only ever select a key; nothing is opened.
      {"/../splash.html", "/index.html"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
      {"/a/../splash.html", "/index.html"},
      {"/%zz", "/index.html"},
      {"/splash%", "/index.html"},
      {"/splash.html%00", "/index.html"},
  };
  for (const auto& c : cases) {
    // Compared as optionals, so a path with no answer is reported as a mismatch and never
    // dereferenced.
    EXPECT_EQ(quillon::embedded::PAGES.resolve(c.path), std::optional<std::string>(c.key)) << "path: " << c.path;
  }
}

TEST(PageStore, ServesBothPagesAsGeneratedByteForByte) {
  for (const char* name : {"splash.html", "index.html"}) {
    const std::string file = read_generated(name);
    ASSERT_FALSE(file.empty()) << name;
    const auto served = quillon::embedded::PAGES.serve(std::string("/") + name);
    ASSERT_TRUE(served) << name;
    EXPECT_EQ(served->key, std::string("/") + name);
    EXPECT_EQ(served->mime_type, "text/html");
    EXPECT_EQ(served->body, file) << name;
  }
  // The stored size must be strictly below the original, so a page embedded uncompressed fails.
  for (const auto& page : quillon::embedded::PAGES.pages()) {
    EXPECT_LT(page.brotli.size(), page.size) << page.key << " is kept compressed";
  }
}

TEST(PageStore, GeneratedPagesCarryTheSiteOfThisBuild) {
  const std::string root = quillon::site_root_url();
  const std::string host(quillon::SITE_HOST);
  const std::string splash = read_generated("splash.html");
  const std::string index = read_generated("index.html");
  // The quotes and the semicolon are part of the match, so the page must hold the root as a
  // complete string.
  EXPECT_NE(splash.find("var SITE = '" + root + "';"), std::string::npos);
  EXPECT_NE(splash.find("无法访问 " + host + "<br>请检查网络后重试"), std::string::npos);
  EXPECT_NE(index.find("<meta http-equiv=\"refresh\" content=\"0;url=" + root + "\">"), std::string::npos);
  // A marker still present in the output would mean that a placeholder of the template was never
  // filled in.
  for (const std::string* page : {&splash, &index}) EXPECT_EQ(page->find("@QUILLON_"), std::string::npos);
}

}  // namespace
