/*
 * Checks the byte form in which a working directory and an argument list travel as one string, the
 * UTF-8 repair it relies on, and the socket path derived from an application id. The directory
 * comes first, then two NULs, then the arguments with one NUL between them. Encoding mends or
 * drops bad bytes while decoding refuses them, so each direction has its own table instead of a
 * round trip.
 */
#include <gtest/gtest.h>

#include "shell/handoff_message.h"
#include "shell/single_instance.h"

using namespace std::string_literals;

namespace {

// One U+FFFD replaces each maximal piece that could have begun a character. E4 B8 is a good start
// cut short and gives one; in E0 80 AF the 80 cannot follow E0, so each byte gives its own, three
// in all.
TEST(Utf8, ValidityAndRepair) {
  struct Case {
    // A std::string with the s suffix keeps embedded NULs, where a char pointer would end at the
    // first.
    std::string bytes;
    bool valid;
    std::string repaired;
  };
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      {"", true, ""},
      {"plain \0 NUL"s, true, "plain \0 NUL"s},
      {"\xC3\xBC \xE4\xB8\xAD \xF0\x9F\x98\x80", true, "\xC3\xBC \xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},             // U+10FFFF, the last one
      {"\xFF", false, R},
      {"a\x80z", false, "a" + R + "z"},                           // lone continuation byte
      {"\xC0\xAF", false, R + R},                                 // overlong "/"
      {"\xE0\x80\xAF", false, R + R + R},                         // overlong, three bytes
      {"\xED\xA0\x80", false, R + R + R},                         // a surrogate
      {"\xF4\x90\x80\x80", false, R + R + R + R},                 // above U+10FFFF
      {"\xE4\xB8", false, R},                                     // cut short at the end
      {"\xE4\xB8x", false, R + "x"},                              // cut short by ASCII
      {"\xF0\x9F\x98", false, R},                                 // one maximal subpart
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(shell::is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(shell::to_valid_utf8(c.bytes), c.repaired);
  }
}

// A last empty argument shows only as a trailing NUL.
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

// The first NUL pair ends the directory, so a single NUL before it stays in the directory. After
// it each NUL splits: four NULs leave two, hence three empty arguments. Without a pair the result
// is an empty directory and one empty argument.
TEST(Handoff, DecodesWhatEveryCopySends) {
  using M = shell::HandoffMessage;
  struct Case {
    std::string bytes;
    std::optional<M> message;
  };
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

// Dots and hyphens both become underscores.
TEST(Handoff, RendezvousPath) {
  EXPECT_EQ(shell::rendezvous_path("com.quillon.desktop"), "/tmp/com_quillon_desktop_si.sock");
  EXPECT_EQ(shell::rendezvous_path("org.ex-ample.a-b"), "/tmp/org_ex_ample_a_b_si.sock");
}

}  // namespace
