/*
 * Checks a store of compressed pages that is addressed by URL path. resolve() decodes the path and
 * picks a key, inflate() unpacks the page under an exact key, and serve() answers for a path. Each
 * gives nullopt when it has nothing to give.
 */
#include "shell/page_store.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace {

TEST(PercentDecode, DecodesEscapesAndKeepsInvalidOnes) {
  EXPECT_EQ(shell::percent_decode("/%73plash"), "/splash");
  EXPECT_EQ(shell::percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(shell::percent_decode("%2e%2E"), "..");
  EXPECT_EQ(shell::percent_decode("a%"), "a%");
  // The first % has no two hex digits after it and stays; reading then goes on at the second one,
  // where %41 is A.
  EXPECT_EQ(shell::percent_decode("%%41"), "%A");
  // A decoded NUL is an ordinary character of the result, so the expected string needs its length
  // spelled out.
  EXPECT_EQ(shell::percent_decode("%00x"), std::string("\0x", 2));
}

struct Lookup {
  const char* path;
  const char* key;
};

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
  // "/docs" is neither a key nor one with .html added, so its index page is taken. "/docs/x" fails
  // all three ways and ends at the root's /index.html.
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
  // Here the root is no exception: without /index.html it has no page either.
  EXPECT_EQ(store.resolve("/"), std::nullopt);
  EXPECT_EQ(store.serve("/nope"), std::nullopt);
}

TEST(PageStore, ACorruptEntryIsNotServed) {
  static const std::uint8_t garbage[] = {0xff, 0x00, 0x13, 0x37};
  static const std::uint8_t abc[] = {0x0f, 0x01, 0x80, 0x61, 0x62, 0x63, 0x03};  // "abc"
  // The last field is the size recorded for the inflated page. The same three-byte data is served
  // only where that field says 3.
  const std::array<shell::StoredPage, 4> pages{{
      {"/index.html", garbage, 10},
      {"/short.html", abc, 10},  // inflates to fewer bytes than recorded
      {"/long.html", abc, 2},    // and to more
      {"/abc.html", abc, 3},
  }};
  const shell::PageStore store(pages);
  EXPECT_EQ(store.inflate("/index.html"), std::nullopt);
  // The path does resolve to /index.html, but its data cannot be inflated, so the answer is no
  // page instead of a damaged one.
  EXPECT_EQ(store.serve("/"), std::nullopt);
  EXPECT_EQ(store.inflate("/short.html"), std::nullopt);
  EXPECT_EQ(store.inflate("/long.html"), std::nullopt);
  EXPECT_EQ(store.inflate("/abc.html"), std::optional<std::string>("abc"));
  EXPECT_EQ(store.inflate("/missing.html"), std::nullopt);
}

}  // namespace
