/*
 * Checks that version text is parsed strictly and written back unchanged, with pre-release and
 * build parts kept.
 */
#include "shell/semver.h"

#include <gtest/gtest.h>

TEST(SemVer, ParsesAndRejects) {
  struct Case {
    const char* text;
    bool ok;
    const char* canonical;
  } cases[] = {
      {"1.0.1", true, "1.0.1"}, {"0.0.0", true, "0.0.0"}, {"10.20.30-rc.1+build.5", true, "10.20.30-rc.1+build.5"},
      {"1.0", false, ""},       {"1.0.1.2", false, ""},   {"01.0.0", false, ""},
      {"1.0.0-01", false, ""},  {"1.0.0-", false, ""},    {"v1.0.0", false, ""},
      {"", false, ""},          {"1.0.x", false, ""},
  };
  for (const auto& c : cases) {
    auto v = shell::SemVer::parse(c.text);
    EXPECT_EQ(v.ok(), c.ok) << c.text;
    // str() is compared only where parsing succeeded and was meant to; the line above has already
    // reported any other outcome.
    if (v && c.ok) {
      EXPECT_EQ(v->str(), c.canonical);
    }
  }
  auto v = shell::SemVer::parse("1.0.1");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 0u);
  EXPECT_EQ(v->patch, 1u);
}
