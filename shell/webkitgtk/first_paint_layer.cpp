#include "shell/webkitgtk/first_paint_layer.h"

#include <cmath>
#include <string>

#include "shell/fatal.h"
#include "shell/image.h"

namespace shell {
namespace {

// How much the engine zooms the page: by the desktop's font resolution
// against 96 dpi, once that is more than 2 % off, and by the view's own zoom
// level.
double page_zoom(GtkWidget* widget, WebKitWebView* view) {
  int xft_dpi = -1;  // 1024ths of a dot per inch, -1 for the default
  g_object_get(gtk_widget_get_settings(widget), "gtk-xft-dpi", &xft_dpi, nullptr);
  const double font_zoom = xft_dpi > 0 ? xft_dpi / 1024.0 / 96.0 : 1.0;
  return (std::abs(font_zoom - 1.0) > 0.02 ? font_zoom : 1.0) * webkit_web_view_get_zoom_level(view);
}

}  // namespace

bool appearance_is_dark(GtkWidget* widget) {
  gboolean prefer_dark = FALSE;
  g_autofree char* theme = nullptr;
  g_object_get(gtk_widget_get_settings(widget), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  if (prefer_dark || (theme && g_str_has_suffix(theme, "-dark"))) return true;
  const char* forced = g_getenv("GTK_THEME");
  return forced && g_str_has_suffix(forced, ":dark");
}

FirstPaintLayer::FirstPaintLayer(WebKitWebView* view, const FirstPaint& paint, void (*leave)(void*), void* data)
    : view_(view), paint_(paint), look_(in_appearance(paint, false)), leave_(leave), data_(data) {
  // The first page giving way to another ends the layer, whatever the view shows.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer p) {
                     auto& layer = *static_cast<FirstPaintLayer*>(p);
                     if (event != WEBKIT_LOAD_STARTED || ++layer.loads_started_ < 2 || layer.done) return;
                     layer.done = true;
                     layer.leave_(layer.data_);
                   }),
                   this);
  // The view may go first, as the window closes.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

FirstPaintLayer::~FirstPaintLayer() {
  if (!view_) return;
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

PicturePlace FirstPaintLayer::probe(GtkWidget* widget, int width, int height, int scale) {
  look_ = in_appearance(paint_, appearance_is_dark(widget));
  const double zoom = view_ ? page_zoom(widget, view_) : 1.0;
  const auto place = place_picture(look_, width, height, scale, zoom);
  return place ? *place : PicturePlace{nullptr, width * scale / 2, height * scale / 2, 1, 1};
}

bool FirstPaintLayer::shows_page(const PicturePlace& at, const unsigned char* pixels, int stride) const {
  const auto& bg = look_.background;
  const std::uint32_t background = 0xff000000u | std::uint32_t(bg.red) << 16 | std::uint32_t(bg.green) << 8 | bg.blue;
  bool other = false;
  for (int y = 0; y < at.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + std::ptrdiff_t(y) * stride);
    for (int x = 0; x < at.width; ++x) {
      if (row[x] >> 24 != 0xff) return false;  // not drawn yet, or not all of it
      other |= row[x] != background;
    }
  }
  return other || !at.picture;
}

void FirstPaintLayer::paint(cairo_t* cr, int scale, const PicturePlace& at) {
  cairo_set_source_rgb(cr, look_.background.red / 255.0, look_.background.green / 255.0, look_.background.blue / 255.0);
  cairo_paint(cr);
  if (!at.picture) return;
  auto& surface = pictures_[at.picture->png.data()];
  if (!surface) {
    // The pictures are compiled into the client, so one that does not decode,
    // or not at its size, is a broken build.
    const std::string what = "the first paint's picture at scale " + std::to_string(at.picture->scale);
    auto image = decode_png(at.picture->png);
    if (!image) fatal(what + " must be a PNG: " + image.error().message);
    const auto width = std::uint32_t(paint_.width * at.picture->scale);
    const auto height = std::uint32_t(paint_.height * at.picture->scale);
    if (image->width != width || image->height != height) {
      fatal(what + " must be " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
    }
    surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height)));
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (std::uint32_t y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* p = &image->rgba[(std::size_t(y) * width + x) * 4];
        // Cairo keeps colour premultiplied by alpha.
        const auto pre = [a = p[3]](std::uint8_t c) { return std::uint32_t((c * a + 127) / 255); };
        row[x] = std::uint32_t(p[3]) << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
      }
    }
    cairo_surface_mark_dirty(surface.get());
  }
  // Pixel for pixel: in device pixels, on whole ones.
  cairo_save(cr);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  cairo_set_source_surface(cr, surface.get(), at.x, at.y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, at.x, at.y, at.width, at.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace shell
