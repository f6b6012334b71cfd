/*
 * Checks where place_picture puts a prepared picture in a window of a given size, scale and zoom,
 * and when it returns nothing because no picture fits the scale, the zoom is not 1 or the window
 * is too small.
 */
#include "shell/first_paint.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace shell {
namespace {

TEST(FirstPaint, PutsThePictureWhereTheEngineDoesAndOnlyWhereItLooksTheSame) {
  FirstPaint paint;
  paint.pictures = {{1, {}}, {2, {}}};
  paint.width = paint.height = 90;
  // Offsets from the window's centre: at 1442 by 902, x is 721 - 45 = 676 and y is 451 - 124 =
  // 327. At 1443 wide, 676.5 rounds up to 677, but at scale 2 it is exactly 1353 device pixels.
  paint.left = -45;
  paint.top = -124;
  paint.min_content_height = 561;
  const struct {
    int width, height, scale;
    double zoom;
    int picture, x, y;  // picture 0: not shown
  } cases[] = {
      {1442, 902, 1, 1.0, 1, 676, 327},  {1443, 903, 1, 1.0, 1, 677, 328},   // a half pixel rounds up
      {1442, 902, 2, 1.0, 2, 1352, 654}, {1443, 903, 2, 1.0, 2, 1353, 655},  // whole device pixels already
      {1442, 561, 1, 1.0, 1, 676, 157},  {1442, 560, 1, 1.0, 0, 0, 0},       // the page's smaller card
      {1442, 902, 3, 1.0, 0, 0, 0},                                          // no picture at that scale
      {1442, 902, 1, 1.25, 0, 0, 0},     {1442, 902, 2, 0.5, 0, 0, 0},
      {89, 902, 1, 1.0, 0, 0, 0},  // too narrow to hold it
      {90, 902, 1, 1.0, 1, 0, 327},
  };
  for (const auto& c : cases) {
    const auto place = place_picture(paint, c.width, c.height, c.scale, c.zoom);
    const std::string which = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                              std::to_string(c.scale) + ", zoom " + std::to_string(c.zoom);
    ASSERT_EQ(place.has_value(), c.picture != 0) << which;
    if (!place) continue;
    // The picture must be the one made for this scale, since its size is 90 times the scale in
    // device pixels.
    EXPECT_EQ(place->picture->scale, c.picture) << which;
    EXPECT_EQ((std::pair{place->x, place->y}), (std::pair{c.x, c.y})) << which;
    EXPECT_EQ((std::pair{place->width, place->height}), (std::pair{90 * c.scale, 90 * c.scale})) << which;
  }
  paint.pictures.clear();
  EXPECT_FALSE(place_picture(paint, 1442, 902, 1, 1.0));
}

}  // namespace
}  // namespace shell
