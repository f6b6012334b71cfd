// The window's own first paint on GTK 4 (shell/webkitgtk/first_paint_layer.h):
// a drawing area over the view. GTK 4 keeps what each widget drew, so the
// layer is drawn again whenever the view's picture changes (a paintable of
// the view says so), and it looks at that picture by rendering the place it
// watches with a renderer of its own.
#include <memory>
#include <vector>

#include "shell/gtk/window_parts.h"
#include "shell/webkitgtk/first_paint_layer.h"

namespace shell {
namespace {

struct RendererDeleter {
  void operator()(GskRenderer* renderer) const {
    if (gsk_renderer_is_realized(renderer)) gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
  }
};

struct Layer {
  GtkWidget* area = nullptr;
  std::unique_ptr<FirstPaintLayer> shared;
  GObjectPtr<GdkPaintable> view_picture;                   // what the view drew last
  std::unique_ptr<GskRenderer, RendererDeleter> renderer;  // made on first use
};

// The view's picture of `at`, in premultiplied ARGB32 like cairo's, or
// nothing while the view has drawn nothing.
std::vector<unsigned char> view_pixels(Layer& layer, const PicturePlace& at, int scale, int& stride) {
  GtkWidget* view = GTK_WIDGET(layer.shared->view());
  if (!view || !gtk_widget_get_mapped(view)) return {};
  if (!layer.renderer) {
    // Rendered in memory: the pixels as they are, wherever the window's own
    // renderer draws.
    layer.renderer.reset(gsk_cairo_renderer_new());
    if (!gsk_renderer_realize(layer.renderer.get(), nullptr, nullptr)) return {};
  }
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gtk_snapshot_scale(snapshot, float(scale), float(scale));
  gdk_paintable_snapshot(layer.view_picture.get(), snapshot, gtk_widget_get_width(view), gtk_widget_get_height(view));
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (!node) return {};
  const graphene_rect_t viewport = GRAPHENE_RECT_INIT(float(at.x), float(at.y), float(at.width), float(at.height));
  GdkTexture* texture = gsk_renderer_render_texture(layer.renderer.get(), node, &viewport);
  gsk_render_node_unref(node);
  stride = at.width * 4;
  std::vector<unsigned char> pixels(std::size_t(stride) * std::size_t(at.height));
  gdk_texture_download(texture, pixels.data(), std::size_t(stride));
  g_object_unref(texture);
  return pixels;
}

// The layer goes, not from inside a draw: once GTK is done with it.
void drop(void* data) {
  auto* layer = static_cast<Layer*>(data);
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer p) -> gboolean {
        auto* area = GTK_WIDGET(p);
        if (GtkWidget* overlay = gtk_widget_get_parent(area)) gtk_overlay_remove_overlay(GTK_OVERLAY(overlay), area);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(layer->area), g_object_unref);
}

void draw_layer(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer data) {
  auto& layer = *static_cast<Layer*>(data);
  if (layer.shared->done || width <= 0 || height <= 0) return;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
  const PicturePlace at = layer.shared->probe(GTK_WIDGET(area), width, height, scale);
  int stride = 0;
  const auto pixels = view_pixels(layer, at, scale, stride);
  if (!pixels.empty() && layer.shared->shows_page(at, pixels.data(), stride)) {
    layer.shared->done = true;
    drop(&layer);
    return;
  }
  layer.shared->paint(cr, scale, at);
}

}  // namespace

GtkWidget* make_first_paint(WindowEntry& entry) {
  if (!entry.spec.first_paint) return nullptr;
  auto* layer = new Layer{gtk_drawing_area_new()};
  layer->shared = std::make_unique<FirstPaintLayer>(entry.view, *entry.spec.first_paint, drop, layer);
  layer->view_picture.reset(gtk_widget_paintable_new(GTK_WIDGET(entry.view)));
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(layer->area), draw_layer, layer,
                                 [](gpointer p) { delete static_cast<Layer*>(p); });
  // Each new picture of the view may be the page's.
  g_signal_connect_swapped(layer->view_picture.get(), "invalidate-contents", G_CALLBACK(gtk_widget_queue_draw),
                           layer->area);
  return layer->area;
}

}  // namespace shell
