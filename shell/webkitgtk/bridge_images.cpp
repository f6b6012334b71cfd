// Page operations on images: RGBA pixels a page hands over, or an encoded
// image (any format gdk-pixbuf reads) from bytes or a file. An encoded
// image's header is read first, and the page's room for the pixels it
// declares is taken then, by a stand-in resource: an image the page has no
// room for is refused before anything is decoded. Decoding runs on a pool
// of its own, two at a time, so a burst of images never holds up the
// runtime's other tasks (the launcher's among them); the image takes the
// stand-in's place on the main thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/image.h"
#include "shell/webkitgtk/page_bridge.h"
#include "shell/webkitgtk/page_images.h"
#include "shell/worker_pool.h"

namespace shell::bridge {
namespace {

// An encoded image bigger than this is refused before it is read.
constexpr std::size_t MAX_ENCODED = std::size_t{64} * 1024 * 1024;

// What a page's call is called in its answers.
std::string name_of(const Call& call) { return in_quotes(call.op.name); }

// The size an image in a format other than PNG declares, read by
// gdk-pixbuf from as little of it as the format allows: the bytes go in a
// piece at a time until the loader has read the header. Formats that are
// read only as a whole tell their size at the end; what the loader makes
// by then is asked to be one pixel, where the format can scale.
Result<ImageSize> probe_size(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return make_error("no image data");
  constexpr std::size_t PIECE = std::size_t{16} * 1024;
  struct Probe {
    int width = 0, height = 0;
    bool seen = false;
  } probe;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer p) {
                     auto& probe = *static_cast<Probe*>(p);
                     probe.width = w;
                     probe.height = h;
                     probe.seen = true;
                     gdk_pixbuf_loader_set_size(l, 1, 1);
                   }),
                   &probe);
  GError* error = nullptr;
  for (std::size_t at = 0; at < bytes.size() && !probe.seen && !error; at += PIECE) {
    gdk_pixbuf_loader_write(loader, bytes.data() + at, std::min(PIECE, bytes.size() - at), &error);
  }
  std::string message = error ? error->message : "not an image this system can read";
  if (error) g_clear_error(&error);
  gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  if (!probe.seen) return make_error(message);
  if (probe.width <= 0 || probe.height <= 0) return make_error("the image has no pixels");
  return ImageSize{std::uint32_t(probe.width), std::uint32_t(probe.height)};
}

// Decodes an image whose header said it holds at most `pixels`.
Result<Image> decode_any(const std::vector<std::uint8_t>& bytes, std::uint64_t pixels) {
  if (bytes.empty()) return make_error("no image data");
  if (is_png(bytes)) return decode_png(bytes);  // straight into the image's own pixels
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  struct Bound {
    std::uint64_t pixels;
    bool too_large = false;
  } bound{pixels};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer p) {
                     auto& bound = *static_cast<Bound*>(p);
                     if (w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) > bound.pixels) {
                       bound.too_large = true;
                       gdk_pixbuf_loader_set_size(l, 1, 1);  // nothing big is ever allocated
                     }
                   }),
                   &bound);
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  std::string message = error ? error->message : "not an image this system can read";
  if (error) g_error_free(error);
  GdkPixbuf* pixbuf = written && closed && !bound.too_large ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pixbuf) {
    g_object_unref(loader);
    return make_error(bound.too_large ? "the image is larger than its header said" : message);
  }
  auto image = image_from_pixbuf(pixbuf);
  g_object_unref(loader);
  return image;
}

// Holds the page's room for an image being decoded. It is no image: a page
// that names it where an image goes is refused.
struct PendingImage final : Resource {
  static constexpr std::string_view KIND = "image being decoded";
  explicit PendingImage(ImageSize size) : size(size) {}
  std::string_view kind() const override { return KIND; }
  Usage usage() const override { return {.pixels = size.pixels()}; }
  ImageSize size;
};

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// With the image's size known from its header (main thread): refuses what
// the page has no room for, takes the room, and decodes on the pool; the
// call is answered with the image's resource id once it is decoded.
void reserve_then_decode(Host& host, WorkerPool& pool, Call call, Bytes bytes, Result<ImageSize> size) {
  if (!size) return call.reply.fail(name_of(call) + ": " + size.error().message);
  if (size->pixels() > MAX_IMAGE_PIXELS) {
    return call.reply.fail(name_of(call) + ": an image of " + std::to_string(size->width) + "x" +
                           std::to_string(size->height) + " pixels is larger than 64 megapixels");
  }
  if (host.refuse_over_limits(call, {.pixels = size->pixels(), .resources = 1})) return;
  const std::uint64_t rid = host.add(call.caller, std::make_shared<PendingImage>(*size));
  auto shared = std::make_shared<Call>(std::move(call));
  const AppHandle app(host.core.shared_from_this());
  pool.spawn([&host, app, shared, bytes = std::move(bytes), pixels = size->pixels(), rid] {
    auto image = std::make_shared<Result<Image>>(decode_any(*bytes, pixels));
    app.run_on_main([&host, shared, image, pixels, rid] {
      Call& call = *shared;
      if (*image && std::uint64_t(image->value().width) * image->value().height > pixels) {
        *image = make_error("the image is larger than its header said");
      }
      if (!*image) {
        host.close(call.caller, rid);
        return call.reply.fail(name_of(call) + ": " + image->error().message);
      }
      auto resource = std::make_shared<ImageResource>();
      resource->image = std::move(image->value());
      if (!host.replace(call.caller, rid, std::move(resource))) {
        return call.reply.fail(name_of(call) + ": the image was closed before it was decoded");
      }
      call.reply.ok(rid);
    });
  });
}

// Loads the bytes and reads their header on the pool, then goes on as above.
void size_then_decode(Host& host, WorkerPool& pool, Call call,
                      std::function<Result<std::vector<std::uint8_t>>()> load) {
  auto shared = std::make_shared<Call>(std::move(call));
  const AppHandle app(host.core.shared_from_this());
  pool.spawn([&host, &pool, app, shared, load = std::move(load)] {
    auto loaded = load();
    Bytes bytes;
    auto size = std::make_shared<Result<ImageSize>>(make_error(""));
    if (!loaded) {
      *size = loaded.error();
    } else {
      bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(loaded).value());
      *size = is_png(*bytes) ? png_size(*bytes) : probe_size(*bytes);
    }
    app.run_on_main([&host, &pool, shared, bytes, size] {
      reserve_then_decode(host, pool, std::move(*shared), bytes, std::move(*size));
    });
  });
}

Result<std::vector<std::uint8_t>> read_image_file(const std::string& path) {
  if (path.empty() || path.front() != '/') return make_error("the path must be absolute");
  // Non-blocking open: a FIFO must not stall the worker; only a regular
  // file is read at all.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return make_error("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return make_error(path + " is not a regular file");
  }
  if (std::uint64_t(st.st_size) > MAX_ENCODED) {
    ::close(fd);
    return make_error(path + " is too large for an image");
  }
  std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

}  // namespace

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
  for (std::uint32_t row = 0; row < image.height; ++row) {
    std::memcpy(image.rgba.data() + std::size_t(row) * image.width * 4, pixels + std::size_t(row) * stride,
                std::size_t(image.width) * 4);
  }
  g_object_unref(rgba);
  return image;
}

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
    if (width < 1 || height < 1 || width * height > double(MAX_IMAGE_PIXELS)) {
      return call.reply.fail("\"image.new\": the size must be positive and at most 64 megapixels");
    }
    if (host.refuse_over_limits(call, {.pixels = std::uint64_t(width * height), .resources = 1})) return;
    auto rgba = decode_base64(call.args["rgba"].get<std::string>());
    if (!rgba) return call.reply.fail("\"image.new\": rgba must be base64");
    if (double(rgba->size()) != width * height * 4) {
      return call.reply.fail("\"image.new\": rgba must hold width * height * 4 bytes");
    }
    auto resource = std::make_shared<ImageResource>();
    resource->image = Image{std::uint32_t(width), std::uint32_t(height), std::move(*rgba)};
    call.reply.ok(host.add(call.caller, std::move(resource)));
  };
  // Shared by every page of the application, held by the operations.
  auto pool = std::make_shared<WorkerPool>(2);
  h["image.from_bytes"] = [&host, pool](Call call) {
    if (host.refuse_over_limits(call, {.resources = 1})) return;
    auto decoded = decode_base64(call.args["bytes"].get<std::string>());
    if (!decoded) return call.reply.fail("\"image.from_bytes\": bytes must be base64");
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*decoded));
    if (bytes->empty()) return call.reply.fail("\"image.from_bytes\": no image data");
    // A PNG's header is a few bytes at its start, read here and now.
    if (is_png(*bytes)) {
      auto size = png_size(*bytes);
      return reserve_then_decode(host, *pool, std::move(call), std::move(bytes), std::move(size));
    }
    size_then_decode(host, *pool, std::move(call), [bytes] { return Result<std::vector<std::uint8_t>>(*bytes); });
  };
  h["image.from_path"] = [&host, pool](Call call) {
    if (host.refuse_over_limits(call, {.resources = 1})) return;
    const std::string path = call.args["path"];
    size_then_decode(host, *pool, std::move(call), [path] { return read_image_file(path); });
  };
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
