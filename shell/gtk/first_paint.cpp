// The window's own first paint (shell/first_paint.h), painted natively from
// the moment the window maps until the web view shows the page itself.
//
// The web view draws nothing until its page has a frame, and the first frame
// it gets is often a blank one in the view's background colour, a few frames
// before the page's content. Painted beneath the view, the native frame
// would show until that blank frame and then vanish with it, to come back
// with the content. So it lies over the view, in a layer of the window's
// overlay, and stays until the view shows, where the picture is, something
// other than the plain background: the page's own picture, the very same
// pixels when the description is right. Whenever GTK draws the layer (each
// frame of the view redraws it too), the view first draws that rectangle
// into a small image of ours, which is looked at; once it shows the page,
// the layer paints nothing more and goes, so the page's frame is on screen
// in that same paint. With no picture to wait for, the view's first frame of
// any kind ends the layer: its blank frame shows the background too.
//
// Should the page never draw there (a description that does not fit it),
// the layer still goes when the window leaves its first page.
#include <cairo.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "shell/fatal.h"
#include "shell/gtk/window_parts.h"
#include "shell/image.h"

namespace shell {
namespace {

constexpr const char* LAYER_KEY = "shell-first-paint";

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct Layer {
  WebKitWebView* view = nullptr;  // beneath the layer, in the same overlay
  FirstPaint paint;
  std::map<int, Surface> pictures;  // decoded on first use, by device scale
  int loads_started = 0;
  bool done = false;
};

// A cairo surface of one of the first paint's pictures. They are compiled into the
// client, so one that does not decode, or not at its size, is a broken build.
Surface decode(const FirstPaint::Picture& picture, const FirstPaint& paint) {
  const std::string what = "the first paint's picture at scale " + std::to_string(picture.scale);
  auto image = decode_png(picture.png);
  if (!image) fatal(what + " must be a PNG: " + image.error().message);
  const auto width = std::uint32_t(paint.width * picture.scale), height = std::uint32_t(paint.height * picture.scale);
  if (image->width != width || image->height != height) {
    fatal(what + " must be " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
  }
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height)));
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
  return surface;
}

// How much the engine zooms the page: by the desktop's font resolution
// against 96 dpi, once that is more than 2 % off, and by the view's own zoom
// level.
double page_zoom(GtkWidget* widget, WebKitWebView* view) {
  int xft_dpi = -1;  // 1024ths of a dot per inch, -1 for the default
  g_object_get(gtk_widget_get_settings(widget), "gtk-xft-dpi", &xft_dpi, nullptr);
  const double font_zoom = xft_dpi > 0 ? xft_dpi / 1024.0 / 96.0 : 1.0;
  return (std::abs(font_zoom - 1.0) > 0.02 ? font_zoom : 1.0) * webkit_web_view_get_zoom_level(view);
}

// Whether the view has drawn its page where `at` lies: with a picture there,
// anything but the plain background; without, anything at all.
bool view_shows_page(const Layer& layer, const PicturePlace& at, int scale) {
  GtkWidget* view = GTK_WIDGET(layer.view);
  if (!gtk_widget_get_mapped(view)) return false;
  Surface probe(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, at.width, at.height));
  cairo_surface_set_device_scale(probe.get(), scale, scale);
  cairo_t* cr = cairo_create(probe.get());
  cairo_translate(cr, -double(at.x) / scale, -double(at.y) / scale);
  gtk_widget_draw(view, cr);
  cairo_destroy(cr);
  cairo_surface_flush(probe.get());
  const auto& bg = layer.paint.background;
  const std::uint32_t background = 0xff000000u | std::uint32_t(bg.red) << 16 | std::uint32_t(bg.green) << 8 | bg.blue;
  const unsigned char* data = cairo_image_surface_get_data(probe.get());
  const int stride = cairo_image_surface_get_stride(probe.get());
  bool other = false;
  for (int y = 0; y < at.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    for (int x = 0; x < at.width; ++x) {
      if (row[x] >> 24 != 0xff) return false;  // not drawn yet, or not all of it
      other |= row[x] != background;
    }
  }
  return other || !at.picture;
}

void drop(GtkWidget* area) {
  auto* layer = static_cast<Layer*>(g_object_get_data(G_OBJECT(area), LAYER_KEY));
  if (!layer || layer->done) return;
  layer->done = true;
  // Not from inside a draw: the widget goes once GTK is done with it.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        auto* widget = GTK_WIDGET(data);
        if (gtk_widget_get_parent(widget)) gtk_widget_destroy(widget);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(area), g_object_unref);
}

gboolean draw_layer(GtkWidget* area, cairo_t* cr, gpointer) {
  auto* layer = static_cast<Layer*>(g_object_get_data(G_OBJECT(area), LAYER_KEY));
  if (!layer || layer->done) return FALSE;
  const int width = gtk_widget_get_allocated_width(area);
  const int height = gtk_widget_get_allocated_height(area);
  const int scale = gtk_widget_get_scale_factor(area);
  const FirstPaint& paint = layer->paint;
  const auto place = place_picture(paint, width, height, scale, page_zoom(area, layer->view));
  // Without a picture, one device pixel at the centre tells whether the view has drawn.
  const PicturePlace probe = place ? *place : PicturePlace{nullptr, width * scale / 2, height * scale / 2, 1, 1};
  if (width > 0 && height > 0 && view_shows_page(*layer, probe, scale)) {
    drop(area);
    return FALSE;
  }
  cairo_set_source_rgb(cr, paint.background.red / 255.0, paint.background.green / 255.0, paint.background.blue / 255.0);
  cairo_paint(cr);
  if (place) {
    auto& surface = layer->pictures[scale];
    if (!surface) surface = decode(*place->picture, paint);
    // Pixel for pixel: in device pixels, on whole ones.
    cairo_save(cr);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_set_source_surface(cr, surface.get(), place->x, place->y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, place->x, place->y, place->width, place->height);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* area = GTK_WIDGET(data);
  auto* layer = static_cast<Layer*>(g_object_get_data(G_OBJECT(area), LAYER_KEY));
  if (event == WEBKIT_LOAD_STARTED && layer && ++layer->loads_started > 1) drop(area);
}

}  // namespace

GtkWidget* make_first_paint(WindowEntry& entry) {
  if (!entry.spec.first_paint) return nullptr;
  auto* layer = new Layer{entry.view, *entry.spec.first_paint};
  GtkWidget* area = gtk_drawing_area_new();
  g_object_set_data_full(G_OBJECT(area), LAYER_KEY, layer, [](gpointer p) { delete static_cast<Layer*>(p); });
  g_signal_connect(area, "draw", G_CALLBACK(draw_layer), nullptr);
  // The first page giving way to another ends the layer, whatever the view shows.
  g_signal_connect_object(entry.view, "load-changed", G_CALLBACK(on_load_changed), area, GConnectFlags(0));
  return area;
}

}  // namespace shell
