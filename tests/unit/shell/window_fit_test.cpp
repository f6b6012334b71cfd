/*
 * Checks the arithmetic that places a window on a screen, on plain numbers with no display. A
 * requested size is first fitted to the work area, and a title bar of the window's own is then
 * added to it. Once the frame's size is known, in device pixels rounded up to logical ones, the
 * content shrinks again if both together overflow. Rectangles are x, y, width, height, and origins
 * may be negative.
 */
#include "shell/window_fit.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace shell {

// Failures name the sizes rather than their bytes.
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
void PrintTo(const WindowFit& f, std::ostream* os) {
  *os << f.size.width << "x" << f.size.height << " at least " << f.minimum.width << "x" << f.minimum.height;
}
// These printers stay outside the unnamed namespace because GoogleTest finds PrintTo by
// argument-dependent lookup in the namespace of the type.
void PrintTo(const Refit& r, std::ostream* os) {
  PrintTo(r.fit, os);
  if (r.position) *os << " at (" << r.position->x << ", " << r.position->y << ")";
}

namespace {

// The client's main window asks for this much.
WindowSpec main_window() {
  WindowSpec spec;
  spec.width = 1442;
  spec.height = 902;
  spec.min_width = 1200;
  spec.min_height = 760;
  return spec;
}

// The minimum drops along with the size, axis by axis: a height of 741 pulls the minimum height
// from 760 to 741, while the minimum width stays 1200.
TEST(WindowFit, TheRequestHoldsWhereItFitsAndShrinksToTheWorkAreaWhereNot) {
  WindowSpec free = main_window();
  free.min_width = free.min_height = 0;
  const struct {
    const char* what;
    WindowSpec spec;
    Rect area;
    WindowFit expected;
  } cases[] = {
      {"a large screen", main_window(), {0, 0, 1920, 1053}, {{1442, 902}, {1200, 760}}},
      {"exactly the work area", main_window(), {0, 0, 1442, 902}, {{1442, 902}, {1200, 760}}},
      {"1366x768 less a panel", main_window(), {0, 27, 1366, 741}, {{1366, 741}, {1200, 741}}},
      {"a work area smaller than the minimum", main_window(), {0, 0, 1024, 600}, {{1024, 600}, {1024, 600}}},
      {"an offset work area on a second monitor", main_window(), {1920, 31, 1279, 737}, {{1279, 737}, {1200, 737}}},
      {"no minimum stays none", free, {0, 0, 1024, 600}, {{1024, 600}, {0, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_to_work_area(c.spec, c.area), c.expected) << c.what;
}

// The bar adds height only, and it adds it to a zero minimum too, which becomes 46.
TEST(WindowFit, ATitleBarOfTheWindowsOwnCountsInItsSizeAndMinimum) {
  EXPECT_EQ(with_title_bar({{1366, 741}, {1200, 741}}, 46), (WindowFit{{1366, 787}, {1200, 787}}));
  EXPECT_EQ(with_title_bar({{800, 600}, {0, 0}}, 46), (WindowFit{{800, 646}, {0, 46}}));
}

// Content plus frame is what gets centred. In the odd offset case 1000 + 8 leaves 271 of 1279
// free, half of that is 135, and x is 1920 + 135 = 2055. With no room at all the content stops at
// 1x1, so the 61x51 outer size overhangs and (40 - 61) / 2 truncates to -10.
TEST(WindowFit, AFrameThatDoesNotFitShrinksTheWindowCentredInTheWorkArea) {
  const Size minimum{1200, 760};
  const struct {
    const char* what;
    Size content, frame;
    Rect area;
    bool centred;
    std::optional<Refit> expected;
  } cases[] = {
      {"the frame fits", {1366, 700}, {0, 37}, {0, 27, 1366, 741}, true, std::nullopt},
      {"the frame fits exactly", {1366, 704}, {0, 37}, {0, 27, 1366, 741}, true, std::nullopt},
      {"a title bar too many on 1366x768",
       {1366, 741},
       {0, 37},
       {0, 27, 1366, 741},
       true,
       Refit{{{1366, 704}, {1200, 704}}, Point{0, 27}}},
      {"a side frame on a full-width window, below the minimum",
       {1024, 600},
       {2, 0},
       {0, 0, 1024, 600},
       true,
       Refit{{{1022, 600}, {1022, 600}}, Point{0, 0}}},
      {"an odd offset work area on a second monitor",
       {1000, 737},
       {8, 30},
       {1920, 31, 1279, 737},
       true,
       Refit{{{1000, 707}, {1000, 707}}, Point{2055, 31}}},
      {"a monitor left of the first",
       {1280, 1024},
       {10, 40},
       {-1280, -100, 1280, 1024},
       true,
       Refit{{{1270, 984}, {1200, 760}}, Point{-1280, -100}}},
      {"not centred: only the size",
       {1366, 741},
       {0, 37},
       {0, 27, 1366, 741},
       false,
       Refit{{{1366, 704}, {1200, 704}}, std::nullopt}},
      {"no room beside the frame still leaves a pixel",
       {50, 40},
       {60, 50},
       {0, 0, 40, 30},
       true,
       Refit{{{1, 1}, {1, 1}}, Point{-10, -10}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refit_to_frame(c.content, c.frame, minimum, c.area, c.centred), c.expected) << c.what;
  }
}

// The gap is halved before the origin is added: 279 / 2 = 139 gives -1280 + 139 = -1141, where
// halving the whole sum would truncate to -1140.
TEST(WindowFit, CentringRoundsTowardsTheWorkAreasStart) {
  EXPECT_EQ(centred_in({0, 0, 1366, 741}, {1366, 741}), (Point{0, 0}));
  EXPECT_EQ(centred_in({1920, 31, 1279, 737}, {1000, 600}), (Point{2059, 99}));
  EXPECT_EQ(centred_in({-1280, 0, 1280, 1024}, {1001, 1023}), (Point{-1141, 0}));
}

TEST(WindowFit, DevicePixelsOfTheFrameRoundUpToLogicalOnes) {
  const struct {
    long device;
    int scale, expected;
  } cases[] = {{0, 1, 0}, {37, 1, 37}, {37, 2, 19}, {74, 2, 37}, {1, 3, 1}, {6, 3, 2}};
  for (const auto& c : cases) EXPECT_EQ(logical_pixels(c.device, c.scale), c.expected) << c.device << "/" << c.scale;
}

TEST(WindowFit, ThePointersMonitorIsTheOneWhoseAreaHoldsIt) {
  // A primary screen with a shorter one to its right and one to its left.
  const std::vector<Rect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {-1366, 200, 1366, 768}};
  // Right and bottom edges are exclusive, so x = 1920 belongs to the second monitor and 3200 to
  // none. The point (2000, 1050) lies below the shorter screen's 1024 rows.
  const struct {
    Point at;
    std::optional<std::size_t> expected;
  } cases[] = {
      {{0, 0}, 0},       {{1919, 1079}, 0},          {{1920, 0}, 1},
      {{3199, 1023}, 1}, {{3200, 10}, std::nullopt}, {{2000, 1050}, std::nullopt},
      {{-1, 200}, 2},    {{-1, 199}, std::nullopt},  {{-1366, 967}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(monitor_at(monitors, c.at), c.expected) << c.at.x << "," << c.at.y;
  EXPECT_EQ(monitor_at({}, {0, 0}), std::nullopt);
}

}  // namespace
}  // namespace shell
