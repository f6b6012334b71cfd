// Page operations on images: RGBA pixels a page hands over, or an encoded
// image (any format gdk-pixbuf reads) from bytes or a file. Decoding runs on
// a worker of the runtime; the image becomes a resource of the calling page
// on the main thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/image.h"
#include "shell/webkit/page_bridge.h"
#include "shell/webkit/page_images.h"

namespace shell::bridge {
namespace {

// An encoded image bigger than this is refused before it is read.
constexpr std::size_t MAX_ENCODED = std::size_t{64} * 1024 * 1024;

// The whole input goes to the loader in one write, and the loader works out the format from the
// bytes. The pixbuf it yields belongs to the loader, so the pixels must be copied out before the
// loader is released.
Result<Image> decode_any(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return make_error("no image data");
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool too_large = false;
  // This signal comes once the header has given the dimensions and before the pixel buffer is
  // made. The product is taken in 64 bits: 65536 by 65536 is 2^32, which would wrap to 0 in 32
  // bits and pass the test.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer p) {
                     if (w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) > MAX_IMAGE_PIXELS) {
                       *static_cast<bool*>(p) = true;
                       gdk_pixbuf_loader_set_size(l, 1, 1);  // nothing big is ever allocated
                     }
                   }),
                   &too_large);
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // A loader has to be closed before its last reference goes, even after a failed write. The error
  // slot is passed only when the write succeeded, because GLib forbids setting an error over one
  // already set. Closing is also where truncated data shows up.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  std::string message = error ? error->message : "not an image this system can read";
  if (error) g_error_free(error);
  // The flag has to be tested here too: an oversized image shrunk to 1 by 1 may well decode
  // without an error, and that single pixel must not pass for the picture.
  GdkPixbuf* pixbuf = written && closed && !too_large ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pixbuf) {
    g_object_unref(loader);
    return make_error(too_large ? "the image is too large" : message);
  }
  auto image = image_from_pixbuf(pixbuf);
  g_object_unref(loader);
  return image;
}

// A relative path is refused because it would depend on the working directory of the process. On
// success the caller gets the raw bytes, still encoded.
Result<std::vector<std::uint8_t>> read_image_file(const std::string& path) {
  if (path.empty() || path.front() != '/') return make_error("the path must be absolute");
  // Non-blocking open: a FIFO must not stall the worker; only a regular
  // file is read at all.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return make_error("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  // The open descriptor is examined, not the path, so the file that was checked is the one that is
  // read even if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return make_error(path + " is not a regular file");
  }
  if (std::uint64_t(st.st_size) > MAX_ENCODED) {
    ::close(fd);
    return make_error(path + " is too large for an image");
  }
  // The buffer has the size seen by fstat, so a file that grows is read no further than that, and
  // one that shrinks is trimmed to what was read.
  std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    // A signal that interrupts the read is no failure; the same stretch is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

// Runs `work` on a worker and answers on the main thread with a new image
// resource of the caller, or the error.
void decode_then_add(Host& host, Call call, std::function<Result<Image>()> work) {
  // Both the worker's function and the main thread's need the call, so it moves into shared
  // ownership before either is made.
  auto shared = std::make_shared<Call>(std::move(call));
  const AppHandle app(host.core.shared_from_this());
  app.spawn([&host, app, shared, work = std::move(work)] {
    auto image = std::make_shared<Result<Image>>(work());
    app.run_on_main([&host, shared, image] {
      Call& call = *shared;
      if (!*image) return call.reply.fail("\"" + std::string(call.op.name) + "\": " + image->error().message);
      // The size is known only after decoding, and other calls may have added resources meanwhile,
      // so the limits are checked again with real numbers: 4000 by 3000 counts as 12,000,000
      // pixels and one resource.
      if (host.refuse_over_limits(
              call, {.pixels = std::uint64_t(image->value().width) * image->value().height, .resources = 1})) {
        return;
      }
      auto resource = std::make_shared<ImageResource>();
      resource->image = std::move(image->value());
      call.reply.ok(host.add(call.caller, std::move(resource)));
    });
  });
}

}  // namespace

// Either branch leaves a reference of our own, an extra one on the input or a new copy with opaque
// alpha, so a single unref below fits both. The caller's reference is untouched.
Result<Image> image_from_pixbuf(GdkPixbuf* pixbuf) {
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                     : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba) != 8 || gdk_pixbuf_get_n_channels(rgba) != 4) {
    if (rgba) g_object_unref(rgba);
    return make_error("the image has an unusual pixel format");
  }
  Image image;
  image.width = std::uint32_t(gdk_pixbuf_get_width(rgba));
  image.height = std::uint32_t(gdk_pixbuf_get_height(rgba));
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  image.rgba.resize(std::size_t(image.width) * image.height * 4);
  // Rows are copied one by one because the source may have padding between them. A 10-pixel-wide
  // cut of a 100-pixel RGBA pixbuf has a stride of 400 bytes but only 40 bytes to copy per row.
  for (std::uint32_t row = 0; row < image.height; ++row) {
    std::memcpy(image.rgba.data() + std::size_t(row) * image.width * 4, pixels + std::size_t(row) * stride,
                std::size_t(image.width) * 4);
  }
  g_object_unref(rgba);
  return image;
}

// Gives a new reference that the caller must release, or null for an empty image or a buffer of
// the wrong length, which GdkPixbuf would otherwise read past. g_bytes_new copies the pixels, so
// the result does not depend on the image staying alive.
GdkPixbuf* pixbuf_from_image(const Image& image) {
  if (!image.width || !image.height || image.rgba.size() != std::size_t(image.width) * image.height * 4) return nullptr;
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width), int(image.height),
                                                int(image.width) * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

void add_image_operations(Host& host, Handlers& h) {
  h["image.new"] = [&host](Call call) {
    const double width = call.args["width"], height = call.args["height"];
    // The product is compared as a double, so very large sizes cannot wrap round to a small
    // number.
    if (width < 1 || height < 1 || width * height > double(MAX_IMAGE_PIXELS)) {
      return call.reply.fail("\"image.new\": the size must be positive and at most 64 megapixels");
    }
    if (host.refuse_over_limits(call, {.pixels = std::uint64_t(width * height), .resources = 1})) return;
    auto rgba = decode_base64(call.args["rgba"].get<std::string>());
    if (!rgba) return call.reply.fail("\"image.new\": rgba must be base64");
    // A 2 by 3 image must bring exactly 24 bytes.
    if (double(rgba->size()) != width * height * 4) {
      return call.reply.fail("\"image.new\": rgba must hold width * height * 4 bytes");
    }
    auto resource = std::make_shared<ImageResource>();
    resource->image = Image{std::uint32_t(width), std::uint32_t(height), std::move(*rgba)};
    call.reply.ok(host.add(call.caller, std::move(resource)));
  };
  h["image.from_bytes"] = [&host](Call call) {
    // Only the resource count can be checked yet; the pixels are counted after decoding.
    if (host.refuse_over_limits(call, {.resources = 1})) return;
    auto bytes = decode_base64(call.args["bytes"].get<std::string>());
    if (!bytes) return call.reply.fail("\"image.from_bytes\": bytes must be base64");
    // Held by pointer, so copying the work function does not copy the encoded image.
    auto data = std::make_shared<std::vector<std::uint8_t>>(std::move(*bytes));
    decode_then_add(host, std::move(call), [data] { return decode_any(*data); });
  };
  h["image.from_path"] = [&host](Call call) {
    if (host.refuse_over_limits(call, {.resources = 1})) return;
    // The path is copied out before the call is moved away below.
    const std::string path = call.args["path"];
    decode_then_add(host, std::move(call), [path]() -> Result<Image> {
      auto bytes = read_image_file(path);
      if (!bytes) return bytes.error();
      return decode_any(*bytes);
    });
  };
  // The pixels go out as base64 of tightly packed RGBA rows, the same form that image.new takes.
  h["image.rgba"] = [&host](Call call) {
    if (auto image = host.get<ImageResource>(call)) call.reply.ok(encode_base64(image->image.rgba));
  };
  h["image.size"] = [&host](Call call) {
    if (auto image = host.get<ImageResource>(call)) {
      call.reply.ok(Json{{"width", image->image.width}, {"height", image->image.height}});
    }
  };
}

}  // namespace shell::bridge
