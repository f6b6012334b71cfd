// Window placement on screens smaller than the window the client asks for.
//
// The requested size and minimum hold wherever they fit. Where the monitor's
// work area (the screen less its panels) is smaller, the window opens at
// the work area's size instead, its minimum shrinks with it, and it is
// centred there, so no part of the page starts off-screen. The frame the
// window manager adds is only known once the window is mapped, so the size
// is fitted to the work area first and corrected by the frame afterwards.
#include <gtk/gtk.h>

#include <algorithm>

#include "shell/gtk3/backend.h"

namespace shell {
namespace {

// Where window managers centre a new window: the monitor with the pointer.
GdkMonitor* target_monitor(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) return monitor;
    }
  }
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(display)) return monitor;
  return gdk_display_get_monitor(display, 0);
}

struct Fit {
  int min_width, min_height;
  bool centred;
  GdkRectangle area;
};

void set_minimum(GtkWindow* window, int width, int height) {
  if (width <= 0 && height <= 0) return;
  GdkGeometry geometry{};
  geometry.min_width = width;
  geometry.min_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

gboolean on_mapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  // Once is enough; disconnecting frees `data`, so it is copied first.
  const Fit fit = *static_cast<Fit*>(data);
  GtkWindow* window = GTK_WINDOW(widget);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_mapped), data);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  const int frame_x = frame.width - width, frame_y = frame.height - height;
  if (frame.width <= fit.area.width && frame.height <= fit.area.height) return FALSE;
  width = std::max(1, std::min(width, fit.area.width - frame_x));
  height = std::max(1, std::min(height, fit.area.height - frame_y));
  set_minimum(window, std::min(fit.min_width, width), std::min(fit.min_height, height));
  gtk_window_resize(window, width, height);
  if (fit.centred) {
    gtk_window_move(window, fit.area.x + (fit.area.width - width - frame_x) / 2,
                    fit.area.y + (fit.area.height - height - frame_y) / 2);
  }
  return FALSE;
}

}  // namespace

void place_window(GtkWindow* window, const WindowSpec& spec) {
  GdkRectangle area{0, 0, spec.width, spec.height};
  if (GdkMonitor* monitor = target_monitor(window)) gdk_monitor_get_workarea(monitor, &area);
  const int width = std::min(spec.width, area.width), height = std::min(spec.height, area.height);
  gtk_window_set_default_size(window, width, height);
  set_minimum(window, std::min(spec.min_width, width), std::min(spec.min_height, height));
  if (spec.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  g_signal_connect_data(
      window, "map-event", G_CALLBACK(on_mapped), new Fit{spec.min_width, spec.min_height, spec.centred, area},
      [](gpointer data, GClosure*) { delete static_cast<Fit*>(data); }, GConnectFlags(0));
}

}  // namespace shell
