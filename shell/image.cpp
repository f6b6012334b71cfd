// libpng's simplified API does the error handling (its setjmp lives inside
// libpng), so no longjmp ever crosses a C++ frame of ours.
#include "shell/image.h"

#include <png.h>

#include <algorithm>
#include <string>

namespace shell {

namespace {

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t big_endian(std::span<const std::uint8_t> b) {
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

}  // namespace

bool is_png(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof PNG_SIGNATURE &&
         std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), bytes.begin());
}

Result<ImageSize> png_size(std::span<const std::uint8_t> bytes) {
  if (!is_png(bytes)) return make_error("not a PNG image");
  // The signature, then IHDR: its length (13), its type, width and height.
  constexpr std::size_t HEADER_END = 8 + 4 + 4 + 8;
  if (bytes.size() < HEADER_END || big_endian(bytes.subspan(8)) != 13 ||
      !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR")) {
    return make_error("not a readable PNG image: no header");
  }
  const ImageSize size{big_endian(bytes.subspan(16)), big_endian(bytes.subspan(20))};
  // The format allows sizes up to 2^31 - 1 only.
  if (size.width == 0 || size.height == 0 || size.width > 0x7fffffffu || size.height > 0x7fffffffu) {
    return make_error("not a readable PNG image: its size is invalid");
  }
  return size;
}

Result<Image> decode_png(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return make_error("not a PNG image: no data");
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    std::string message = png.message;
    png_image_free(&png);
    return make_error("not a readable PNG image: " + message);
  }
  if (png.width == 0 || png.height == 0 || std::uint64_t(png.width) * png.height > MAX_IMAGE_PIXELS) {
    png_image_free(&png);
    return make_error("PNG image of " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                      " pixels is too large");
  }
  png.format = PNG_FORMAT_RGBA;
  Image image;
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  // finish_read releases libpng's state whether it succeeds or not.
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    return make_error(std::string("corrupt PNG image: ") + png.message);
  }
  if (png.warning_or_error & PNG_IMAGE_ERROR) {
    return make_error(std::string("corrupt PNG image: ") + png.message);
  }
  return image;
}

}  // namespace shell
