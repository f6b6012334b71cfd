#include "shell/page_store.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "app/embedded.h"
#include "app/site.h"

namespace {

std::string read_generated(const std::string& name) {
  std::ifstream in(std::string(QUILLON_BUILD_DIR) + "/generated/pages/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read the generated " << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PercentDecode, DecodesEscapesAndKeepsInvalidOnes) {
  EXPECT_EQ(shell::percent_decode("/%73plash"), "/splash");
  EXPECT_EQ(shell::percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(shell::percent_decode("%2e%2E"), "..");
  EXPECT_EQ(shell::percent_decode("a%"), "a%");
  EXPECT_EQ(shell::percent_decode("%%41"), "%A");
  EXPECT_EQ(shell::percent_decode("%00x"), std::string("\0x", 2));
}

struct Lookup {
  const char* path;
  const char* key;
};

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
    EXPECT_EQ(quillon::embedded::PAGES.resolve(c.path), std::optional<std::string>(c.key)) << "path: " << c.path;
  }
}

// Pages that only exist here, for the candidates the two real pages cannot
// reach. Lookup needs only the keys.
constexpr std::array<shell::StoredPage, 4> FIXTURE_PAGES{{
    {"/index.html", {}, 0},
    {"/docs/index.html", {}, 0},
    {"/a", {}, 0},
    {"/a.html", {}, 0},
}};

TEST(PageLookup, TriesTheNameThenHtmlThenIndexThenTheFallback) {
  const shell::PageStore store(FIXTURE_PAGES);
  const Lookup cases[] = {
      {"/a", "/a"},  // the name as it is comes first
      {"/a.html", "/a.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/%64ocs", "/docs/index.html"},
      {"/docs/x", "/index.html"},
      {"/", "/index.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store.resolve(c.path), std::optional<std::string>(c.key)) << "path: " << c.path;
  }
}

TEST(PageLookup, AStoreWithoutFallbackAnswersNothingForUnknownPaths) {
  constexpr std::array<shell::StoredPage, 1> only{{{"/splash.html", {}, 0}}};
  const shell::PageStore store(only);
  EXPECT_EQ(store.resolve("/splash"), std::optional<std::string>("/splash.html"));
  EXPECT_EQ(store.resolve("/"), std::nullopt);
  EXPECT_EQ(store.serve("/nope"), std::nullopt);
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
  for (const auto& page : quillon::embedded::PAGES.pages()) {
    EXPECT_LT(page.brotli.size(), page.size) << page.key << " is kept compressed";
  }
}

TEST(PageStore, GeneratedPagesCarryTheSiteOfThisBuild) {
  const std::string root = quillon::site_root_url();
  const std::string host(quillon::SITE_HOST);
  const std::string splash = read_generated("splash.html");
  const std::string index = read_generated("index.html");
  EXPECT_NE(splash.find("var SITE = '" + root + "';"), std::string::npos);
  EXPECT_NE(splash.find("无法访问 " + host + "<br>请检查网络后重试"), std::string::npos);
  EXPECT_NE(index.find("<meta http-equiv=\"refresh\" content=\"0;url=" + root + "\">"), std::string::npos);
  for (const std::string* page : {&splash, &index}) EXPECT_EQ(page->find("@QUILLON_"), std::string::npos);
}

TEST(PageStore, ACorruptEntryIsNotServed) {
  static const std::uint8_t garbage[] = {0xff, 0x00, 0x13, 0x37};
  static const std::uint8_t abc[] = {0x0f, 0x01, 0x80, 0x61, 0x62, 0x63, 0x03};  // "abc"
  const std::array<shell::StoredPage, 4> pages{{
      {"/index.html", garbage, 10},
      {"/short.html", abc, 10},  // inflates to fewer bytes than recorded
      {"/long.html", abc, 2},    // and to more
      {"/abc.html", abc, 3},
  }};
  const shell::PageStore store(pages);
  EXPECT_EQ(store.inflate("/index.html"), std::nullopt);
  EXPECT_EQ(store.serve("/"), std::nullopt);
  EXPECT_EQ(store.inflate("/short.html"), std::nullopt);
  EXPECT_EQ(store.inflate("/long.html"), std::nullopt);
  EXPECT_EQ(store.inflate("/abc.html"), std::optional<std::string>("abc"));
  EXPECT_EQ(store.inflate("/missing.html"), std::nullopt);
}

}  // namespace
