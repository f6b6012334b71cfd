/*
 * Checks path functions that work on the text alone: the expected results follow from the strings
 * given, with the base directory for resolve() passed in. Each table pairs an input with its exact
 * result, including empty paths, doubled slashes and trailing ones.
 */
#include "shell/posix_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pp = shell::posix_path;

// A ".." removes the name before it: in "a/b/../../.." two of them use up b and a, and the third
// stays. Above the root it is dropped instead. A trailing slash is kept, and a relative path with
// nothing left becomes ".".
TEST(PosixPath, Normalize) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "."},          {"/", "/"},
      {"//", "/"},        {"/a//b/./c/..", "/a/b"},
      {"a/./b/", "a/b/"}, {"a/b/../../..", ".."},
      {"../a/..", ".."},  {"a/..", "."},
      {"/../a", "/a"},    {"/a/../../b/", "/b/"},
      {"./a", "a"},       {"a/...", "a/..."},
  };
  for (const auto& c : cases) EXPECT_EQ(pp::normalize(c.in), c.out) << c.in;
}

// Empty parts are skipped by both. resolve() also drops a trailing slash and stops at the root:
// from /home/u two ".." reach "/", and the third changes nothing.
TEST(PosixPath, JoinAndResolve) {
  using Parts = std::vector<std::string>;
  struct Case {
    Parts parts;
    const char* joined;
    const char* resolved;  // from /home/u
  } cases[] = {
      {{}, ".", "/home/u"},
      {{"", ""}, ".", "/home/u"},
      {{"a", "", "b/"}, "a/b/", "/home/u/a/b"},
      {{"/a", "b", "../c"}, "/a/c", "/a/c"},
      // Joining never starts again at an absolute part; resolving does.
      {{"a", "/b", "c"}, "a/b/c", "/b/c"},
      {{"..", "..", ".."}, "../../..", "/"},
      {{"/"}, "/", "/"},
  };
  for (const auto& c : cases) {
    const std::string name = ::testing::PrintToString(c.parts);
    EXPECT_EQ(pp::join(c.parts), c.joined) << name;
    EXPECT_EQ(pp::resolve(c.parts, "/home/u"), c.resolved) << name;
  }
}

// Trailing slashes do not count as a last segment, so "/a/b/" ends in b. The extension starts at
// the last dot of that segment, but a dot that begins the name starts none: .bashrc has no
// extension.
TEST(PosixPath, Segments) {
  struct Case {
    const char* path;
    const char* dirname;
    const char* basename;
    const char* extname;
  } cases[] = {
      {"", ".", "", ""},
      {"/", "/", "", ""},
      {"a", ".", "a", ""},
      {"/a", "/", "a", ""},
      {"//a", "/", "a", ""},
      {"/a/b/", "/a", "b", ""},
      {"a//b", "a", "b", ""},
      {"a.tar.gz", ".", "a.tar.gz", ".gz"},
      {"/x/.bashrc", "/x", ".bashrc", ""},
      {"a.", ".", "a.", "."},
      {"/x.y/z", "/x.y", "z", ""},
      {"a/b.c/", "a", "b.c", ".c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pp::dirname(c.path), c.dirname) << c.path;
    EXPECT_EQ(pp::basename(c.path), c.basename) << c.path;
    EXPECT_EQ(pp::extname(c.path), c.extname) << c.path;
  }
  // An extension comes off only when something is left of the name.
  EXPECT_EQ(pp::basename("/a/b.txt", ".txt"), "b");
  EXPECT_EQ(pp::basename("/a/b.txt/", ".txt"), "b");
  EXPECT_EQ(pp::basename("b.txt", "b.txt"), "b.txt");
  EXPECT_EQ(pp::basename("b.txt", ".md"), "b.txt");
  // Only a leading slash makes a path absolute; "~" is an ordinary name here.
  for (const char* p : {"/", "/a", "//"}) EXPECT_TRUE(pp::is_absolute(p)) << p;
  for (const char* p : {"", "a", "./a", "~/a"}) EXPECT_FALSE(pp::is_absolute(p)) << p;
}
