/*
 * Checks the byte form in which a working directory and an argument list are handed over, in both
 * directions. The directory comes first, then two NULs, then the arguments with one NUL between
 * each two.
 */
#include "shell/handoff_message.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

TEST(Handoff, EncodesDirectoryPairAndArguments) {
  struct Case {
    std::string cwd;
    std::vector<std::string> args;
    std::string bytes;
  };
  const Case cases[] = {
      {"/home/u", {"/usr/bin/quillon", "--x", ""}, "/home/u\0\0/usr/bin/quillon\0--x\0"s},
      {"", {"quillon"}, "\0\0quillon"s},
      // A directory that is not UTF-8 is sent as empty; an argument is repaired.
      {"/tmp/\xFF", {"q", "a\xFF"}, "\0\0q\0a\xEF\xBF\xBD"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::encode_handoff(c.cwd, c.args), c.bytes);
  }
}

TEST(Handoff, DecodesWhatEveryCopySends) {
  using M = shell::HandoffMessage;
  struct Case {
    std::string bytes;
    std::optional<M> message;
  };
  // The first NUL pair ends the directory, so a later pair is an empty argument: "c\0\0d" gives c,
  // "", d. Four NULs are the pair plus two separators, hence three empty arguments. Without a pair
  // the result is an empty directory and one empty argument.
  const Case cases[] = {
      {"/home/u\0\0/usr/bin/quillon\0--x"s, M{"/home/u", {"/usr/bin/quillon", "--x"}}},
      {"", M{"", {""}}},
      {"no pair\0at all"s, M{"", {""}}},
      {"/d\0\0"s, M{"/d", {""}}},
      {"\0\0\0\0"s, M{"", {"", "", ""}}},
      {"/a\0b\0\0c\0\0d"s, M{"/a\0b"s, {"c", "", "d"}}},
      {"/d\0\0\xFF"s, std::nullopt},
      {"\xC0\x80\0\0q"s, std::nullopt},  // an overlong NUL is not a NUL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(shell::decode_handoff(c.bytes), c.message);
  }
}

}  // namespace
