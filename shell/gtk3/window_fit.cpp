// Window placement on screens smaller than the window the client asks for
// (GTK 3): what the window becomes is shell/window_fit.h's; here GDK names
// the monitor, its work area and the frame, and GTK applies the answer.
#include "shell/window_fit.h"

#include <gtk/gtk.h>

#include "shell/gtk/backend.h"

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
  Size minimum;  // the WindowSpec's
  bool centred;
  Rect area;
};

void set_minimum(GtkWindow* window, Size minimum) {
  if (minimum.width <= 0 && minimum.height <= 0) return;
  GdkGeometry geometry{};
  geometry.min_width = minimum.width;
  geometry.min_height = minimum.height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

gboolean on_mapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  // Once is enough; disconnecting frees `data`, so it is copied first.
  const Fit fit = *static_cast<Fit*>(data);
  GtkWindow* window = GTK_WINDOW(widget);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_mapped), data);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
  Size content;
  gtk_window_get_size(window, &content.width, &content.height);
  const auto refit = refit_to_frame(content, {frame.width - content.width, frame.height - content.height}, fit.minimum,
                                    fit.area, fit.centred);
  if (!refit) return FALSE;
  set_minimum(window, refit->fit.minimum);
  gtk_window_resize(window, refit->fit.size.width, refit->fit.size.height);
  if (refit->position) gtk_window_move(window, refit->position->x, refit->position->y);
  return FALSE;
}

}  // namespace

void place_window(GtkWindow* window, const WindowSpec& spec) {
  GdkRectangle area{0, 0, spec.width, spec.height};
  if (GdkMonitor* monitor = target_monitor(window)) gdk_monitor_get_workarea(monitor, &area);
  const Rect work_area{area.x, area.y, area.width, area.height};
  const WindowFit fit = fit_to_work_area(spec, work_area);
  gtk_window_set_default_size(window, fit.size.width, fit.size.height);
  set_minimum(window, fit.minimum);
  if (spec.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  g_signal_connect_data(
      window, "map-event", G_CALLBACK(on_mapped), new Fit{{spec.min_width, spec.min_height}, spec.centred, work_area},
      [](gpointer data, GClosure*) { delete static_cast<Fit*>(data); }, GConnectFlags(0));
}

}  // namespace shell
