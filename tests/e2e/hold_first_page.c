/* Preloaded into the client by the first-paint test. It holds back the
 * answer to the window's first page request (the embedded splash page)
 * until the process gets SIGUSR1, and says on standard error when it holds
 * it and, for each size of the web view, when the view has drawn at that
 * size meanwhile: the engine's blank frame, in its background colour, that
 * comes before any page (the engine draws one whenever the view takes a new
 * size). A test can then look at the window while its view has a frame but
 * no page, for as long as it likes. The client is unchanged; an engine call
 * is only held back.
 *
 *   cc -shared -fPIC -o hold.so hold_first_page.c $(pkg-config --cflags --libs webkit2gtk-4.1) -ldl
 *
 * or with webkitgtk-6.0 for a client on GTK 4.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#if GTK_MAJOR_VERSION >= 4
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

#define HELD "hold_first_page: the first page is held"
#define VIEW_DRAWN "hold_first_page: the view has drawn at %dx%d"

typedef void (*Finish)(WebKitURISchemeRequest *, WebKitURISchemeResponse *);

static Finish real_finish;
static WebKitURISchemeRequest *held_request;
static WebKitURISchemeResponse *held_response;
static gboolean released;
static int drawn_width, drawn_height;

static gboolean release(gpointer data) {
  (void)data;
  released = TRUE;
  real_finish(held_request, held_response);
  g_object_unref(held_response);
  g_object_unref(held_request);
  return G_SOURCE_REMOVE;
}

/* The view's first frame at this size: said once the window has sent
 * whatever it drew with it to the X server. */
static void say_drawn(GtkWidget *view, int width, int height) {
  drawn_width = width;
  drawn_height = height;
  gdk_display_sync(gtk_widget_get_display(view));
  fprintf(stderr, VIEW_DRAWN "\n", width, height);
  fflush(stderr);
}

#if GTK_MAJOR_VERSION >= 4
/* Whether the view paints its centre pixel: its last picture rendered into
 * an image of our own, which stays transparent while the view has no frame.
 * GTK 4 tells us of each new picture through a paintable of the view. */
static GdkPaintable *view_picture;
static GskRenderer *renderer;

static gboolean check_view(gpointer data) {
  GtkWidget *view = GTK_WIDGET(data);
  const int width = gtk_widget_get_width(view), height = gtk_widget_get_height(view);
  if (!released && gtk_widget_get_mapped(view) && (width != drawn_width || height != drawn_height)) {
    const int scale = gtk_widget_get_scale_factor(view);
    GtkSnapshot *snapshot = gtk_snapshot_new();
    gtk_snapshot_scale(snapshot, scale, scale);
    gdk_paintable_snapshot(view_picture, snapshot, width, height);
    GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
    guint32 argb = 0;
    if (node) {
      const graphene_rect_t pixel = GRAPHENE_RECT_INIT(width * scale / 2, height * scale / 2, 1, 1);
      GdkTexture *texture = gsk_renderer_render_texture(renderer, node, &pixel);
      gdk_texture_download(texture, (guchar *)&argb, 4);
      g_object_unref(texture);
      gsk_render_node_unref(node);
    }
    if (argb >> 24 == 0xff) say_drawn(view, width, height);
  }
  g_object_unref(view);
  return G_SOURCE_REMOVE;
}

static void on_new_picture(GdkPaintable *paintable, gpointer view) {
  (void)paintable;
  if (!released) g_idle_add(check_view, g_object_ref(view));
}

static void watch_view(GtkWidget *view) {
  renderer = gsk_cairo_renderer_new();
  gsk_renderer_realize(renderer, NULL, NULL);
  view_picture = gtk_widget_paintable_new(view);
  g_signal_connect(view_picture, "invalidate-contents", G_CALLBACK(on_new_picture), view);
  gtk_widget_queue_draw(view);
}
#else
static gboolean checking;

/* Whether the view paints its centre pixel: drawn into an image of our own,
 * which stays transparent while the view has no frame. */
static gboolean check_view(gpointer data) {
  GtkWidget *view = GTK_WIDGET(data);
  const int width = gtk_widget_get_allocated_width(view), height = gtk_widget_get_allocated_height(view);
  if (!released && gtk_widget_get_mapped(view) && (width != drawn_width || height != drawn_height)) {
    const int scale = gtk_widget_get_scale_factor(view);
    cairo_surface_t *pixel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_surface_set_device_scale(pixel, scale, scale);
    cairo_t *cr = cairo_create(pixel);
    cairo_translate(cr, -width / 2, -height / 2);
    checking = TRUE;
    gtk_widget_draw(view, cr);
    checking = FALSE;
    cairo_destroy(cr);
    cairo_surface_flush(pixel);
    const guint32 argb = *(const guint32 *)cairo_image_surface_get_data(pixel);
    cairo_surface_destroy(pixel);
    if (argb >> 24 == 0xff) say_drawn(view, width, height);
  }
  g_object_unref(view);
  return G_SOURCE_REMOVE;
}

static gboolean on_draw(GtkWidget *view, cairo_t *cr, gpointer data) {
  (void)cr;
  (void)data;
  /* Not from inside the view's own drawing, nor for our own look at it. */
  if (!checking && !released) g_idle_add(check_view, g_object_ref(view));
  return FALSE;
}

static void watch_view(GtkWidget *view) {
  g_signal_connect_after(view, "draw", G_CALLBACK(on_draw), NULL);
  gtk_widget_queue_draw(view);
}
#endif

void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest *request,
                                                    WebKitURISchemeResponse *response) {
  if (!real_finish) real_finish = (Finish)dlsym(RTLD_NEXT, "webkit_uri_scheme_request_finish_with_response");
  if (released || held_request) {
    real_finish(request, response);
    return;
  }
  held_request = g_object_ref(request);
  held_response = g_object_ref(response);
  watch_view(GTK_WIDGET(webkit_uri_scheme_request_get_web_view(request)));
  fprintf(stderr, "%s\n", HELD);
  fflush(stderr);
  /* Delivered on the main loop, where the client answers requests. */
  g_unix_signal_add(SIGUSR1, release, NULL);
}
