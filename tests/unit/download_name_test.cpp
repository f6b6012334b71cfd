/*
 * Checks the two steps from a suggested download name to the one used on disk: reducing it to a
 * plain file name of limited length, then numbering it until the caller's test finds it free.
 */
#include "shell/download_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace shell {
namespace {

TEST(SafeFileName, KeepsAPlainNameAndDisarmsTheRest) {
  // Both kinds of slash separate directories, and leading dots and spaces go. If nothing is left,
  // as with "dir/", the name is "download". One literal is split in two because the d after \x7f
  // would be read as another hex digit.
  const struct {
    const char* suggested;
    const char* expected;
  } cases[] = {
      {"report.bin", "report.bin"},
      {"报告 2024.pdf", "报告 2024.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\win.ini", "win.ini"},
      {"dir/", "download"},
      {"..", "download"},
      {".hidden", "hidden"},
      {"  . .x", "x"},
      {"a\nb\tc\x7f"
       "d\x01.txt",
       "abcd.txt"},
      {"trailing. . ", "trailing"},
      {"", "download"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.suggested), c.expected) << c.suggested;
}

TEST(SafeFileName, CutsLongNamesOnACharacterBoundaryKeepingTheExtension) {
  std::string name;
  for (int i = 0; i < 200; ++i) name += "名";  // 600 bytes
  const std::string safe = safe_file_name(name + ".pdf");
  // The extension takes 4 of the 255 bytes, leaving room for at most 83 whole characters of 3
  // bytes.
  EXPECT_LE(safe.size(), 255u);
  EXPECT_TRUE(safe.ends_with("名.pdf")) << safe;
}

TEST(UniqueFileName, NumbersTheNameUntilItIsFree) {
  // The number goes before the first dot, so "archive.tar.gz" keeps both endings.
  const struct {
    const char* name;
    std::set<std::string> taken;
    const char* expected;
  } cases[] = {
      {"report.bin", {}, "report.bin"},
      {"report.bin", {"report.bin"}, "report (1).bin"},
      {"report.bin", {"report.bin", "report (1).bin"}, "report (2).bin"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive (1).tar.gz"},
      {"README", {"README"}, "README (1)"},
      {"download", {"download", "download (1)", "download (2)"}, "download (3)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unique_file_name(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace shell
