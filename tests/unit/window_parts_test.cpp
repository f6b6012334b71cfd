#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/download_name.h"
#include "shell/zoom.h"

namespace shell {
namespace {

TEST(SafeFileName, KeepsAPlainNameAndDisarmsTheRest) {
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
      {"a\nb\tc\x7f" "d\x01.txt", "abcd.txt"},
      {"trailing. . ", "trailing"},
      {"", "download"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.suggested), c.expected) << c.suggested;
}

TEST(SafeFileName, CutsLongNamesOnACharacterBoundaryKeepingTheExtension) {
  std::string name;
  for (int i = 0; i < 200; ++i) name += "名";  // 600 bytes
  const std::string safe = safe_file_name(name + ".pdf");
  EXPECT_LE(safe.size(), 255u);
  EXPECT_TRUE(safe.ends_with("名.pdf")) << safe;
}

TEST(UniqueFileName, NumbersTheNameUntilItIsFree) {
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

TEST(ZoomStep, MovesThroughTheUsualStepsAndStopsAtTheEnds) {
  const struct {
    double level;
    int direction;
    double expected;
  } cases[] = {
      {1.0, +1, 1.1}, {1.1, +1, 1.25}, {1.0, -1, 0.9}, {0.9, -1, 0.8}, {3.0, +1, 3.0},
      {0.3, -1, 0.3}, {1.05, +1, 1.1}, {1.05, -1, 1.0}, {5.0, -1, 3.0}, {0.1, +1, 0.3},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_step(c.level, c.direction), c.expected) << c.level << " " << c.direction;
  }
  double level = 1.0;
  for (int i = 0; i < 20; ++i) level = zoom_step(level, +1);
  EXPECT_DOUBLE_EQ(level, ZOOM_MAX);
  for (int i = 0; i < 20; ++i) level = zoom_step(level, -1);
  EXPECT_DOUBLE_EQ(level, ZOOM_MIN);
}

}  // namespace
}  // namespace shell
