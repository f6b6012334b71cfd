/*
 * Checks two ways of reading a PNG held in memory: taking its size from the first bytes, and
 * decoding it to RGBA. The size check works on cut and altered copies of the small image below,
 * while the decoder also gets a sample from the fixture. Input that is refused comes back as an
 * error value, so each test looks at ok() before it uses a result.
 */
#include "shell/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixture.h"

namespace {

// 2x1 grey+alpha: (0x80, opaque), (0x00, clear).
const std::vector<std::uint8_t> GREY_ALPHA_PNG = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x04, 0x00, 0x00, 0x00, 0x5e, 0x2b, 0xb7, 0x01, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x68, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x05, 0x02, 0x01, 0x80,
    0x42, 0x9f, 0xa7, 0x9c, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A valid header claiming 100000x100000 RGBA pixels (40 GB decoded).
const std::vector<std::uint8_t> HUGE_PNG = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x01, 0x86, 0xa0, 0x00, 0x01, 0x86, 0xa0, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa8, 0x52, 0x0b, 0xc8, 0x00,
    0x00, 0x00, 0x09, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x5e,
    0xff, 0x7d, 0xf9, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The 24 bytes are the signature (8), the chunk length (4), its type (4), the width (4) and the
// height (4). The header's checksum comes after them, so the size has to be given without it.
TEST(PngSize, IsReadFromTheHeaderAlone) {
  // The header alone, cut after IHDR's size: no image data to inflate.
  const std::vector<std::uint8_t> huge_header(HUGE_PNG.begin(), HUGE_PNG.begin() + 24);
  auto size = shell::png_size(huge_header);
  ASSERT_TRUE(size.ok()) << size.error().message;
  EXPECT_EQ((std::pair{size->width, size->height}), (std::pair{100000u, 100000u}));
  // 100000 x 100000 is 10^10, more than 32 bits can hold, so the product must be formed in a wider
  // type or it would wrap to a smaller number.
  EXPECT_GT(size->pixels(), shell::MAX_IMAGE_PIXELS);
  EXPECT_EQ(shell::png_size(GREY_ALPHA_PNG)->pixels(), 2u);

  // Changes one byte in a copy and leaves the checksum as it was.
  auto with = [](std::size_t at, std::uint8_t value) {
    auto bytes = GREY_ALPHA_PNG;
    bytes[at] = value;
    return bytes;
  };
  // Offsets for the altered bytes: 11 is the low byte of the chunk length, 12 the first letter of
  // its type, and 16 to 19 the width, high byte first. Clearing byte 19 turns width 2 into 0; 0x80
  // in byte 16 sets the top bit.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } refused[] = {
      {"empty", {}},
      {"signature only", std::vector<std::uint8_t>(GREY_ALPHA_PNG.begin(), GREY_ALPHA_PNG.begin() + 8)},
      {"cut inside the header", std::vector<std::uint8_t>(GREY_ALPHA_PNG.begin(), GREY_ALPHA_PNG.begin() + 23)},
      {"another first chunk", with(12, 'i')},
      {"a header of another length", with(11, 12)},
      {"zero width", with(19, 0)},
      {"width past 2^31 - 1", with(16, 0x80)},
      {"not a PNG", with(1, 'Q')},
  };
  for (const auto& c : refused) EXPECT_FALSE(shell::png_size(c.bytes).ok()) << c.name;
  EXPECT_FALSE(shell::is_png(with(1, 'Q')));
  EXPECT_TRUE(shell::is_png(huge_header));
}

TEST(DecodePng, ConvertsOtherColourTypesToRgba) {
  auto image = shell::decode_png(GREY_ALPHA_PNG);
  ASSERT_TRUE(image.ok()) << image.error().message;
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  // The grey value is repeated for red, green and blue and the alpha follows, which makes four
  // bytes a pixel.
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{0x80, 0x80, 0x80, 0xff, 0, 0, 0, 0}));
}

TEST(DecodePng, RefusesWhatIsNotAWholeSanePng) {
  const auto glyph = shell_test::SAMPLE_PNG;
  std::vector<std::uint8_t> flipped(glyph.begin(), glyph.end());
  flipped[flipped.size() / 2] ^= 0x5a;  // inside the image data: its checksum fails
  const std::vector<std::uint8_t> text = {'<', 's', 'v', 'g', '>'};

  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a PNG", text},
      {"signature only", std::vector<std::uint8_t>(glyph.begin(), glyph.begin() + 8)},
      {"cut short", std::vector<std::uint8_t>(glyph.begin(), glyph.begin() + glyph.size() / 2)},
      {"corrupt data", flipped},
      {"too many pixels", HUGE_PNG},
  };
  // HUGE_PNG is refused here although png_size() accepts the same header: reading a size and
  // agreeing to decode it are separate decisions.
  for (const auto& c : cases) {
    auto image = shell::decode_png(c.bytes);
    EXPECT_FALSE(image.ok()) << c.name;
    if (!image.ok()) {
      EXPECT_FALSE(image.error().message.empty()) << c.name;
    }
  }
}

}  // namespace
