// libpng's simplified API does the error handling (its setjmp lives inside
// libpng), so no longjmp ever crosses a C++ frame of ours.
#include "shell/image.h"

#include <png.h>

#include <string>

namespace shell {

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
