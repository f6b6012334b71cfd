/* Preloaded into a GTK 3 client by the zoom test. A real wheel or touchpad
 * reaches GTK 3 as smooth scrolling (XInput 2 scroll valuators on X11,
 * axis events on Wayland): GDK drops the wheel's emulated button presses
 * for a window that takes smooth scrolling, as the web view does. Xvfb has
 * no device with scroll valuators and XTEST (xdotool) has only buttons, so
 * this stands in for the device: at each SIGUSR2 it puts one smooth-scroll
 * event with Ctrl held over the centre of the web view into GDK's event
 * queue, from where it travels as the X server's would. It scrolls as many
 * wheel notches down (negative: up) as the file QUILLON_TEST_SCROLL_FILE
 * names says at that moment. It says on standard error when it is
 * ready and when it has put an event. The client is unchanged.
 *
 *   cc -shared -fPIC -o scroll.so smooth_scroll.c $(pkg-config --cflags --libs gtk+-3.0)
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#define READY "smooth_scroll: ready"
#define PUT "smooth_scroll: put %g"

static GtkWidget *find_view(GtkWidget *widget) {
  if (g_str_equal(G_OBJECT_TYPE_NAME(widget), "WebKitWebView")) return widget;
  GtkWidget *found = NULL;
  if (GTK_IS_CONTAINER(widget)) {
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList *c = children; c && !found; c = c->next) found = find_view(GTK_WIDGET(c->data));
    g_list_free(children);
  }
  return found;
}

static gboolean scroll(gpointer data) {
  (void)data;
  const char *file = getenv("QUILLON_TEST_SCROLL_FILE");
  gchar *dy = NULL;
  if (!file || !g_file_get_contents(file, &dy, NULL, NULL)) {
    fprintf(stderr, "smooth_scroll: no delta\n");
    return G_SOURCE_CONTINUE;
  }
  GtkWidget *view = NULL;
  GList *windows = gtk_window_list_toplevels();
  for (GList *w = windows; w && !view; w = w->next)
    if (gtk_widget_get_mapped(GTK_WIDGET(w->data))) view = find_view(GTK_WIDGET(w->data));
  g_list_free(windows);
  if (!view || !gtk_widget_get_window(view)) {
    fprintf(stderr, "smooth_scroll: no web view\n");
    g_free(dy);
    return G_SOURCE_CONTINUE;
  }
  GdkSeat *seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
  GdkDevice *pointer = gdk_seat_get_pointer(seat);
  GdkEvent *event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = g_object_ref(gtk_widget_get_window(view));
  event->scroll.time = GDK_CURRENT_TIME;
  event->scroll.x = gtk_widget_get_allocated_width(view) / 2.0;
  event->scroll.y = gtk_widget_get_allocated_height(view) / 2.0;
  event->scroll.state = GDK_CONTROL_MASK;
  event->scroll.direction = GDK_SCROLL_SMOOTH;
  event->scroll.delta_y = g_ascii_strtod(dy, NULL);
  g_free(dy);
  gdk_event_set_device(event, pointer);
  gdk_event_set_source_device(event, pointer);
  gdk_event_put(event);
  fprintf(stderr, PUT "\n", event->scroll.delta_y);
  fflush(stderr);
  gdk_event_free(event);
  return G_SOURCE_CONTINUE;
}

static gboolean start(gpointer data) {
  (void)data;
  g_unix_signal_add(SIGUSR2, scroll, NULL);
  fprintf(stderr, READY "\n");
  fflush(stderr);
  return G_SOURCE_REMOVE;
}

/* Once the client's main loop runs: the signal source belongs to it. */
__attribute__((constructor)) static void init(void) { g_idle_add(start, NULL); }
