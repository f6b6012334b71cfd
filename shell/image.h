// Images the shell hands to the platform (tray icons, later menu icons):
// 8-bit RGBA pixels, not premultiplied, rows top to bottom.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shell/result.h"

namespace shell {

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// The largest image decode_png() accepts, in pixels; anything bigger is
// refused before its pixels are inflated, so a hostile file cannot make the
// client allocate gigabytes.
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 64ull * 1024 * 1024;

// What an image's header says it holds.
struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t pixels() const { return std::uint64_t(width) * height; }
};

// Whether the bytes begin as a PNG file does.
bool is_png(std::span<const std::uint8_t> bytes);

// The size a PNG declares in its header (its first chunk), read without
// inflating anything, so that what decoding would cost is known first.
// Errors are values: no PNG signature, no whole header, a zero or
// out-of-range size.
Result<ImageSize> png_size(std::span<const std::uint8_t> bytes);

// Decodes a PNG of any colour type and depth into 8-bit RGBA. Errors are
// values: a file that is not a PNG, is cut short, is corrupt or is too big.
Result<Image> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace shell
