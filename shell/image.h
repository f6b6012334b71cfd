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

// Decodes a PNG of any colour type and depth into 8-bit RGBA. Errors are
// values: a file that is not a PNG, is cut short, is corrupt or is too big.
Result<Image> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace shell
