/*
 * Tests small window helpers that work out a result from their arguments: download names, zoom
 * steps, shortcuts and menu entries, and the place of the first-paint picture. They are mostly
 * tables of input and expected output, so a changed rule shows up as a changed row.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/app_menu.h"
#include "shell/download_name.h"
#include "shell/first_paint.h"
#include "shell/zoom.h"

namespace shell {
namespace {

// Only the part after the last slash or backslash is kept, control characters are dropped, and
// dots and spaces are stripped from both ends. So ../../.bashrc becomes bashrc, which neither
// leaves the folder nor names a hidden file. When nothing is left, the name is download.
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
  // The character takes 3 bytes in UTF-8, so the full name has 604 bytes against a limit of 255.
  // The extension needs 4, which leaves 251: room for 83 whole characters, or 249 bytes, where a
  // plain cut at 251 would split one.
  const std::string safe = safe_file_name(name + ".pdf");
  EXPECT_LE(safe.size(), 255u);
  EXPECT_TRUE(safe.ends_with("名.pdf")) << safe;
}

// The number goes before the whole extension, .tar.gz included, or at the end of a name without
// one. Counting starts at 1 and stops at the first free name.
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
    // The callback says whether a name is taken, so the set can play the part of a download
    // folder.
    EXPECT_EQ(unique_file_name(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }), c.expected)
        << c.name;
  }
}

// A level between two steps moves to the next step in the given direction: 1.05 goes up to 1.1 or
// down to 1.0. A level beyond the range comes back to its end, as 5.0 going down gives 3.0.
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
  // Twenty steps are more than there are levels, so each loop reaches its end and has to stay
  // there.
  for (int i = 0; i < 20; ++i) level = zoom_step(level, +1);
  EXPECT_DOUBLE_EQ(level, ZOOM_MAX);
  for (int i = 0; i < 20; ++i) level = zoom_step(level, -1);
  EXPECT_DOUBLE_EQ(level, ZOOM_MIN);
}

TEST(WindowShortcuts, TakeNoKeyThatTextEditingUses) {
  // A window shortcut on one of these keys would take it from the text being edited. The match is
  // on exact spelling, so an entry added here must write its modifiers in the order that
  // window_shortcuts uses.
  const std::set<std::string> editing = {
      "<Primary>a", "<Primary>b", "<Primary>c", "<Primary>h", "<Primary>i", "<Primary>k", "<Primary>m",
      "<Primary>u", "<Primary>v", "<Primary>x", "<Primary>y", "<Primary>z", "<Primary><Shift>z",
      "<Primary>Left", "<Primary>Right", "<Primary>BackSpace", "<Primary>Delete", "<Primary>Home", "<Primary>End",
  };
  for (const auto& s : window_shortcuts()) EXPECT_FALSE(editing.count(s.accelerator)) << s.accelerator;
  for (const auto& section : default_app_menu("Q")) {
    for (const auto& entry : section.entries) {
      // The customary keys for these two roles are H and M with the primary modifier, both in the
      // editing list above, so the entries carry no shortcut.
      if (entry.role == MenuRole::Hide || entry.role == MenuRole::Minimize) {
        EXPECT_EQ(entry.shortcut, "");
      }
    }
  }
}

// A picture is shown only at zoom 1, with one made for exactly this scale and a window large
// enough. Scale 2 at zoom 0.5 is refused although the product is 1, and a height of 561 is
// accepted where 560 is not.
TEST(FirstPaint, PutsThePictureWhereTheEngineDoesAndOnlyWhereItLooksTheSame) {
  FirstPaint paint;
  paint.pictures = {{1, {}}, {2, {}}};
  paint.width = paint.height = 90;
  // The offsets count from the window's centre in unscaled pixels: 1442 x 902 gives x = 721 - 45 =
  // 676 and y = 451 - 124 = 327. Scaling comes before rounding, so a width of 1443 at scale 2
  // gives (721.5 - 45) * 2 = 1353, not twice the rounded 677.
  paint.left = -45;
  paint.top = -124;
  paint.min_content_height = 561;
  const struct {
    int width, height, scale;
    double zoom;
    int picture, x, y;  // picture 0: not shown
  } cases[] = {
      {1442, 902, 1, 1.0, 1, 676, 327},
      {1443, 903, 1, 1.0, 1, 677, 328},  // a half pixel rounds up
      {1442, 902, 2, 1.0, 2, 1352, 654},
      {1443, 903, 2, 1.0, 2, 1353, 655},  // whole device pixels already
      {1442, 561, 1, 1.0, 1, 676, 157},
      {1442, 560, 1, 1.0, 0, 0, 0},  // the page's smaller card
      {1442, 902, 3, 1.0, 0, 0, 0},  // no picture at that scale
      {1442, 902, 1, 1.25, 0, 0, 0},
      {1442, 902, 2, 0.5, 0, 0, 0},
      {89, 902, 1, 1.0, 0, 0, 0},  // too narrow to hold it
      {90, 902, 1, 1.0, 1, 0, 327},
  };
  for (const auto& c : cases) {
    const auto place = place_picture(paint, c.width, c.height, c.scale, c.zoom);
    const std::string which = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                              std::to_string(c.scale) + ", zoom " + std::to_string(c.zoom);
    ASSERT_EQ(place.has_value(), c.picture != 0) << which;
    if (!place) continue;
    EXPECT_EQ(place->picture->scale, c.picture) << which;
    EXPECT_EQ((std::pair{place->x, place->y}), (std::pair{c.x, c.y})) << which;
    // The size is in device pixels like the position, so the 90 x 90 picture covers 180 x 180 at
    // scale 2.
    EXPECT_EQ((std::pair{place->width, place->height}), (std::pair{90 * c.scale, 90 * c.scale})) << which;
  }
  // This is the window of the first row, which did get a picture, so only the empty list can be
  // the reason for none.
  paint.pictures.clear();
  EXPECT_FALSE(place_picture(paint, 1442, 902, 1, 1.0));
}

}  // namespace
}  // namespace shell
