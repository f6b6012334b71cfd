/*
 * Follows a published manifest on its way to the script that shows the update banner.
 * update_banner_for parses the JSON, takes its version, compares it with the client's and, if it
 * is newer, returns the banner script with the version put in as a string literal. The tests take
 * the steps one by one, comparison, literal and script, before the whole. The last test checks the
 * built-in root certificates as text.
 */
#include "app/update_check.h"

#include <gtest/gtest.h>

#include <string>

#include "app/embedded.h"

namespace {

using quillon::is_newer_version;
using quillon::js_string_literal;
using quillon::update_banner_for;
using quillon::version_parts;

// Fixed here, not taken from the shipped configuration, so that a new release changes no expected
// answer.
const shell::SemVer LOCAL = shell::SemVer::parse("1.0.1").value();

TEST(UpdateCheck, VersionPartsAndComparisonWithTheClientVersion) {
  struct Case {
    std::string text;
    std::vector<std::uint32_t> parts;
    bool newer;  // than 1.0.1
  } cases[] = {
      {"1.0.2", {1, 0, 2}, true},
      {"v1.0.2", {1, 0, 2}, true},
      {" 1.0.2 ", {1, 0, 2}, true},
      {"vv1.0.2", {1, 0, 2}, true},
      {"\u3000\u00A0\t1.0.2\u2029\n", {1, 0, 2}, true},  // Unicode white space, not just ASCII
      {"1.0.1", {1, 0, 1}, false},
      {"1.0", {1, 0}, false},
      {"1.0.1.9", {1, 0, 1, 9}, false},
      {"1.0.2-beta", {1, 0, 0}, false},
      {"2", {2}, true},
      {"+2.0.0", {2, 0, 0}, true},
      {"++2.0.0", {0, 0, 0}, false},
      {"V2.0.0", {0, 0, 0}, false},
      {"4294967295.0.0", {4294967295u, 0, 0}, true},
      {"4294967296.0.0", {0, 0, 0}, false},
      {"1..2", {1, 0, 2}, true},
      {"", {0}, false},
      {"-1", {0}, false},
      {"1.0.02", {1, 0, 2}, true},
      {"1.1.0", {1, 1, 0}, true},  // the first difference decides
      {"0.9.9", {0, 9, 9}, false},
      {"v 1.0.2", {0, 0, 2}, false},  // white space after the v stays
      {"1.0.2\xFF", {1, 0, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version_parts(c.text), c.parts) << '"' << c.text << '"';
    EXPECT_EQ(is_newer_version(c.text, "1.0.1"), c.newer) << '"' << c.text << '"';
  }
}

// By the precedence rules of semantic versioning 1.0.1 comes after 1.0.1-rc.1, but here the two
// are equal, so a pre-release client gets no banner for the final release of the same number.
TEST(UpdateCheck, ComparesOnlyTheConfiguredNumbers) {
  const auto pre = shell::SemVer::parse("1.0.1-rc.1+build.7").value();
  EXPECT_FALSE(update_banner_for(R"({"version":"1.0.1"})", pre));
  EXPECT_TRUE(update_banner_for(R"({"version":"1.0.2"})", pre));
}

// Quotes, backslash, controls, "<", ">", "&" and the two Unicode line separators are escaped, so
// the text can end neither the literal nor an enclosing script element; other valid text passes
// unchanged. Bytes that are not UTF-8 become U+FFFD. E2 82 is a good start cut short and gives
// one, whereas in ED A0 80 the second byte may not follow the first, so each of the three gives
// its own.
TEST(UpdateCheck, StringLiteralIsSafeAnywhereInAScript) {
  struct Case {
    std::string text, literal;
  } cases[] = {
      {"1.0.2", R"("1.0.2")"},
      {"\"", R"("\"")"},
      {"'", R"("\'")"},
      {"\\", R"("\\")"},
      {"a\nb\r\t", R"("a\u000Ab\u000D\u0009")"},
      {std::string("\0x", 2), R"("\u0000x")"},
      {"\x7F\xC2\x85", R"("\u007F\u0085")"},
      {"</script><b>&amp;", R"("\u003C/script\u003E\u003Cb\u003E\u0026amp;")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"\U0001F680 é 可用", "\"\U0001F680 é 可用\""},
      {"\xFF", "\"\uFFFD\""},
      {"\xE2\x82", "\"\uFFFD\""},                            // truncated sequence: one replacement
      {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},            // a lone surrogate
      {"\xC0\xAF", "\"\uFFFD\uFFFD\""},                      // overlong
      {"\xF4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(js_string_literal(c.text), c.literal) << c.text;
}

TEST(UpdateCheck, BannerScriptTakesTheVersionAsOneLiteral) {
  const std::string_view placeholder = "__VER__";
  const std::string_view script = quillon::embedded::UPDATE_BANNER_SCRIPT;
  const auto first = script.find(placeholder);
  ASSERT_NE(first, std::string_view::npos);
  // The placeholder must occur once only: a second one would either stay in the script or take the
  // version twice.
  EXPECT_EQ(script.find(placeholder, first + 1), std::string_view::npos);

  // The trailing space has to survive: trimming serves the comparison, not the text put in the
  // script.
  const std::string banner = quillon::update_banner_script("v1.0.2 ");
  EXPECT_NE(banner.find(R"("v1.0.2 ")"), std::string::npos);
  EXPECT_EQ(banner.find(placeholder), std::string::npos);
  // A version that spells the placeholder is not expanded a second time.
  const std::string odd = quillon::update_banner_script("__VER__");
  // The placeholder's 7 characters give way to the same 7 in quotes, so the script grows by
  // exactly 2. Expanding the inserted text again would add more.
  EXPECT_EQ(odd.size(), script.size() + 2);
}

TEST(UpdateCheck, ManifestMustBeOneStrictJsonObjectWithAStringVersion) {
  const std::string bom = "\xEF\xBB\xBF";
  std::string deep, too_deep;
  // The manifest's own object is one level of nesting, so 127 brackets inside it reach 128, the
  // deepest accepted, and 128 brackets reach 129, which is refused.
  for (int i = 0; i < 127; ++i) deep += '[';
  for (int i = 0; i < 127; ++i) deep += ']';
  for (int i = 0; i < 128; ++i) too_deep += '[';
  for (int i = 0; i < 128; ++i) too_deep += ']';
  struct Case {
    std::string text;
    // False covers two outcomes that look alike from outside: a manifest that was refused, and a
    // good one whose version is not newer.
    bool banner;
  } cases[] = {
      {R"({"version":"1.0.2"})", true},
      {" \t\r\n{\"version\":\"1.0.2\",\"notes\":[1,{}],\"x\":null} \n", true},
      {R"({"version":"\u0031.0.2"})", true},
      {R"({"version":"1.0.2","version":"1.0.1"})", false},  // the last one counts
      {R"({"version":"1.0.1","version":"1.0.2"})", true},
      {R"({"version":"1.0.1"})", false},
      {bom + R"({"version":"1.0.2"})", false},
      {R"({"version":"1.0.2"} x)", false},
      {R"({"version":"1.0.2"}{})", false},
      {R"({"version":"1.0.2"} // note)", false},
      {R"({"version":"1.0.2",})", false},
      {std::string(R"({"version":"1.0.2"})") + '\0', false},
      {std::string(R"({"version":"1.0.2"})") + std::string("\0{}", 3), false},
      {R"({'version':'1.0.2'})", false},
      {R"({"version":1.02})", false},
      {R"({"version":null})", false},
      {R"({"version":["1.0.2"]})", false},
      {R"({"Version":"1.0.2"})", false},
      {R"(["1.0.2"])", false},
      {R"("1.0.2")", false},
      {"", false},
      {"   ", false},
      {R"({"version":"1.0.2","x":)" + deep + "}", true},
      {R"({"version":"1.0.2","x":)" + too_deep + "}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(update_banner_for(c.text, LOCAL).has_value(), c.banner) << c.text;

  // The leading space and the v are ignored when comparing but must still be there in the script.
  const auto script = update_banner_for(R"({"version":" v1.0.2"})", LOCAL);
  ASSERT_TRUE(script);
  EXPECT_NE(script->find(R"(" v1.0.2")"), std::string::npos) << "the version goes in as published";
}

TEST(UpdateCheck, BuiltInRootsArePemBlocksEachOnItsOwnLines) {
  const std::string_view pem = quillon::builtin_root_certificates();
  const std::string_view begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
  std::size_t begins = 0, ends = 0;
  for (auto at = pem.find(begin); at != std::string_view::npos; at = pem.find(begin, at + 1)) {
    ++begins;
    // Joining two files when the first lacks a final newline would put a BEGIN line straight after
    // an END line, and a PEM reader expects each marker on a line of its own.
    EXPECT_TRUE(at == 0 || pem[at - 1] == '\n') << "a certificate starts mid-line at " << at;
  }
  for (auto at = pem.find(end); at != std::string_view::npos; at = pem.find(end, at + 1)) ++ends;
  // Unequal counts would mean a block cut off, as at the end of a truncated bundle.
  EXPECT_EQ(begins, ends);
  EXPECT_GT(begins, 100u) << "Mozilla's set has well over a hundred roots";
}

}  // namespace
