// What the page bridge's window operations ask of GTK 3
// (shell/webkitgtk/page_windows.h).
#include "shell/webkitgtk/page_windows.h"

namespace shell::bridge {

// Answers the page bridge's questions about a window and its monitors from GDK, and passes on
// later changes. The readers keep no state of their own; those that go through the window's
// GdkWindow give cleared flags, a zero rectangle or null while it is not yet realized. The two
// watchers at the end turn GTK signals into calls, watch_configure starting its WindowWatch from
// the current geometry.
WindowState window_state(WindowEntry& e) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window));
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  return {.fullscreen = bool(state & GDK_WINDOW_STATE_FULLSCREEN),
          .minimized = bool(state & GDK_WINDOW_STATE_ICONIFIED),
          .above = bool(state & GDK_WINDOW_STATE_ABOVE),
          .sticky = bool(state & GDK_WINDOW_STATE_STICKY)};
}

GdkRectangle window_frame(WindowEntry& e) {
  GdkRectangle r{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window))) gdk_window_get_frame_extents(gdk, &r);
  return r;
}

// Only x and y are filled, with the root position of the window inside any frame the window
// manager draws; width and height stay 0.
GdkRectangle content_origin(WindowEntry& e) {
  GdkRectangle r{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window))) gdk_window_get_origin(gdk, &r.x, &r.y);
  return r;
}

std::vector<GdkMonitor*> monitors(GdkDisplay* display) {
  std::vector<GdkMonitor*> all;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    all.push_back(gdk_display_get_monitor(display, i));
  return all;
}

// Null when no monitor is configured as primary.
GdkMonitor* named_primary_monitor(GdkDisplay* display) { return gdk_display_get_primary_monitor(display); }

GdkMonitor* window_monitor(WindowEntry& e) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window));
  return gdk ? gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(e.window)), gdk) : nullptr;
}

GdkRectangle work_area(GdkMonitor* monitor) {
  GdkRectangle r{};
  gdk_monitor_get_workarea(monitor, &r);
  return r;
}

std::optional<GdkRectangle> pointer_position(GdkDisplay* display) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  GdkRectangle at{};
  gdk_device_get_position(pointer, nullptr, &at.x, &at.y);
  return at;
}

// Takes ownership of watch: the weak reference deletes it when the window is disposed of.
void watch_configure(WindowEntry& e, WindowWatch* watch) {
  int width = 0, height = 0;
  gtk_window_get_size(e.window, &width, &height);
  const GdkRectangle frame = window_frame(e);
  watch->seed(width, height, frame.x, frame.y);
  g_object_weak_ref(
      G_OBJECT(e.window), [](gpointer p, GObject*) { delete static_cast<WindowWatch*>(p); }, watch);
  g_signal_connect(e.window, "configure-event",
                   G_CALLBACK(+[](GtkWidget* w, GdkEventConfigure* ev, gpointer p) -> gboolean {
                     // The event's own position leaves out the window manager's frame; reading the
                     // extents again keeps it in the same terms as the seeded one.
                     GdkRectangle frame{};
                     gdk_window_get_frame_extents(gtk_widget_get_window(w), &frame);
                     static_cast<WindowWatch*>(p)->configured(ev->width, ev->height, frame.x, frame.y);
                     return FALSE;
                   }),
                   watch);
}

void watch_monitors(GdkDisplay* display, void (*changed)(gpointer), gpointer data) {
  // A signal handler gets one data pointer, so the callback and its argument travel together,
  // freed with the connection. Nothing here disconnects: data must stay valid as long as the
  // screen.
  struct Watch {
    void (*changed)(gpointer);
    gpointer data;
  };
  g_signal_connect_data(
      gdk_display_get_default_screen(display), "monitors-changed", G_CALLBACK(+[](GdkScreen*, gpointer p) {
        auto& w = *static_cast<Watch*>(p);
        w.changed(w.data);
      }),
      new Watch{changed, data}, [](gpointer p, GClosure*) { delete static_cast<Watch*>(p); }, GConnectFlags(0));
}

}  // namespace shell::bridge
