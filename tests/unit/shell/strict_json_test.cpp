#include "shell/strict_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// The bridge's reader in the same file, as the code that reads a manifest
// and answers a page may have them: the two types must keep apart names.
#include "shell/bridge.h"

namespace {

using shell::StrictJson;

TEST(StrictJson, KindsAndAccessors) {
  using Kind = StrictJson::Kind;
  struct Case {
    const char* text;
    Kind kind;
  } cases[] = {
      {"null", Kind::Null},     {"true", Kind::Boolean}, {"false", Kind::Boolean},
      {"-1", Kind::Number},     {"1.5e3", Kind::Number}, {"18446744073709551615", Kind::Number},
      {R"("s")", Kind::String}, {"[]", Kind::Array},     {"{}", Kind::Object},
  };
  for (const auto& c : cases) {
    const auto value = StrictJson::parse(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(value->kind(), c.kind) << c.text;
    EXPECT_EQ(value->string().has_value(), c.kind == Kind::String) << c.text;
    EXPECT_FALSE(value->member("a")) << c.text;
  }

  const auto doc = StrictJson::parse(R"({"a":"x","n":{"b":"y"},"one":1})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->member("a")->string(), "x");
  EXPECT_EQ(doc->member("n")->member("b")->string(), "y");
  EXPECT_FALSE(doc->member("b"));
  EXPECT_FALSE(doc->member("one")->string());

  // A member keeps its document alive after the value it came from is gone.
  std::optional<StrictJson> kept;
  {
    const auto gone = StrictJson::parse(R"({"n":{"b":"y"}})");
    kept = gone->member("n");
  }
  EXPECT_EQ(kept->member("b")->string(), "y");
}

// The manifest reader refuses what the bridge's messages refuse, by the
// same guard: nesting beyond the limit is never built, however deep.
TEST(StrictJson, RefusesWhatIsNotOneShallowDocument) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string text;
    bool read;
  } cases[] = {
      {nested(StrictJson::MAX_DEPTH), true},
      {nested(StrictJson::MAX_DEPTH + 1), false},
      {std::string(1'000'000, '['), false},            // far deeper, and never closed
      {"[\"" + std::string(1000, '[') + "\"]", true},  // brackets in a string are text
      {"\xEF\xBB\xBF{}", false},
      {std::string("{}\0", 3), false},
      {"{} {}", false},
      {"[1,]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(StrictJson::parse(c.text).ok(), c.read) << c.text.substr(0, 40);
}

}  // namespace
