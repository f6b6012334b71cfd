// The window's own first paint on GTK 3 (shell/webkitgtk/first_paint_layer.h):
// a drawing area over the view, which GTK draws again with each frame of the
// view beneath it, and which looks at the view's picture by having the view
// draw that place into a small image of its own.
#include <cairo.h>

#include <memory>

#include "shell/gtk/window_parts.h"
#include "shell/webkitgtk/first_paint_layer.h"

namespace shell {
namespace {

constexpr const char* LAYER_KEY = "shell-first-paint";

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

bool view_shows_page(const FirstPaintLayer& layer, const PicturePlace& at, int scale) {
  auto* view = GTK_WIDGET(layer.view());
  if (!view || !gtk_widget_get_mapped(view)) return false;
  Surface probe(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, at.width, at.height));
  cairo_surface_set_device_scale(probe.get(), scale, scale);
  cairo_t* cr = cairo_create(probe.get());
  cairo_translate(cr, -double(at.x) / scale, -double(at.y) / scale);
  gtk_widget_draw(view, cr);
  cairo_destroy(cr);
  cairo_surface_flush(probe.get());
  return layer.shows_page(at, cairo_image_surface_get_data(probe.get()), cairo_image_surface_get_stride(probe.get()));
}

// The layer goes, not from inside a draw: once GTK is done with it.
void drop(void* area) {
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
  auto* layer = static_cast<FirstPaintLayer*>(g_object_get_data(G_OBJECT(area), LAYER_KEY));
  if (!layer || layer->done) return FALSE;
  const int width = gtk_widget_get_allocated_width(area);
  const int height = gtk_widget_get_allocated_height(area);
  const int scale = gtk_widget_get_scale_factor(area);
  const PicturePlace at = layer->probe(area, width, height, scale);
  if (width > 0 && height > 0 && view_shows_page(*layer, at, scale)) {
    layer->done = true;
    drop(area);
    return FALSE;
  }
  layer->paint(cr, scale, at);
  return FALSE;
}

}  // namespace

GtkWidget* make_first_paint(WindowEntry& entry) {
  if (!entry.spec.first_paint) return nullptr;
  GtkWidget* area = gtk_drawing_area_new();
  auto* layer = new FirstPaintLayer(entry.view, *entry.spec.first_paint, drop, area);
  g_object_set_data_full(G_OBJECT(area), LAYER_KEY, layer, [](gpointer p) { delete static_cast<FirstPaintLayer*>(p); });
  g_signal_connect(area, "draw", G_CALLBACK(draw_layer), nullptr);
  return area;
}

}  // namespace shell
