#include "shell/utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

TEST(Utf8, ValidityAndRepair) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string repaired;
  };
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      {"", true, ""},
      {"plain \0 NUL"s, true, "plain \0 NUL"s},
      {"\xC3\xBC \xE4\xB8\xAD \xF0\x9F\x98\x80", true, "\xC3\xBC \xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last one
      {"\xFF", false, R},
      {"a\x80z", false, "a" + R + "z"},            // lone continuation byte
      {"\xC0\xAF", false, R + R},                  // overlong "/"
      {"\xE0\x80\xAF", false, R + R + R},          // overlong, three bytes
      {"\xED\xA0\x80", false, R + R + R},          // a surrogate
      {"\xF4\x90\x80\x80", false, R + R + R + R},  // above U+10FFFF
      {"\xE4\xB8", false, R},                      // cut short at the end
      {"\xE4\xB8x", false, R + "x"},               // cut short by ASCII
      {"\xF0\x9F\x98", false, R},                  // one maximal subpart
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(shell::is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(shell::to_valid_utf8(c.bytes), c.repaired);
  }
}

TEST(Utf8, ShownTextIsCutBeforeACharacterThatWouldNotFit) {
  const std::string E = "\xE2\x80\xA6";  // the ellipsis
  const struct {
    std::string text;
    std::size_t max;
    std::string shown;
  } cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc" + E},
      {"a\xE4\xB8\xAD", 3, "a" + E},  // the three-byte character would cross the cut
      {"ab\xC3\xBC", 4, "ab\xC3\xBC"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 5, "\xF0\x9F\x98\x80" + E},
      {std::string(8 << 20, 'A'), shell::MAX_SHOWN_LABEL, std::string(shell::MAX_SHOWN_LABEL, 'A') + E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 16)));
    EXPECT_EQ(shell::shown_text(c.text, c.max), c.shown);
  }
}

}  // namespace
