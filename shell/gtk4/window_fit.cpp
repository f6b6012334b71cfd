// Window placement on screens smaller than the window the client asks for
// (GTK 4): what the window becomes is shell/window_fit.h's; here GDK and X
// name the monitor, its work area and the frame, and apply the answer.
//
// GTK 4 places no window itself, so under X11 the position goes to the
// window manager the way GTK 3 sends it: as the window's own position,
// flagged in its size hints, before it maps. Elsewhere (Wayland) the
// compositor places the window and only the size is ours to give.
#include "shell/window_fit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/gtk4/backend.h"
#include "shell/webkitgtk/page_windows.h"

namespace shell {
namespace {

constexpr const char* FIT_KEY = "shell-window-fit";

Rect rect_of(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

// Where window managers centre a new window: the monitor with the pointer.
GdkMonitor* target_monitor(GdkDisplay* display) {
  const auto all = bridge::monitors(display);
  if (all.empty()) return nullptr;
  if (const auto at = bridge::pointer_position(display)) {
    std::vector<Rect> areas;
    for (GdkMonitor* monitor : all) {
      GdkRectangle g{};
      gdk_monitor_get_geometry(monitor, &g);
      areas.push_back(rect_of(g));
    }
    if (const auto i = monitor_at(areas, {at->x, at->y})) return all[*i];
  }
  if (GdkMonitor* primary = bridge::named_primary_monitor(display)) return primary;
  return all.front();
}

void set_minimum(GtkWindow* window, Size minimum) {
  if (minimum.width <= 0 && minimum.height <= 0) return;
  gtk_widget_set_size_request(GTK_WIDGET(window), std::max(minimum.width, -1), std::max(minimum.height, -1));
}

struct Fit {
  Size size;     // fitted to the work area, its frame left out
  Size minimum;  // the WindowSpec's
  bool centred;
  Rect area;  // in GTK's pixels
};

struct XWindowOf {
  Display* display;
  ::Window window;
  int scale;
};

XWindowOf x_window_of(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return {gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)), gdk_x11_surface_get_xid(surface),
          gdk_surface_get_scale_factor(surface)};
}

// Changes the size hints the window manager reads now, rather than when GTK
// next writes them.
template <class F>
void change_hints(const XWindowOf& xw, F change) {
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(xw.display, xw.window, &hints, &supplied);
  change(hints);
  XSetWMNormalHints(xw.display, xw.window, &hints);
}

// Before the window maps: its first position, given to the window manager.
void on_realize(GtkWidget* widget, gpointer) {
  auto* fit = static_cast<Fit*>(g_object_get_data(G_OBJECT(widget), FIT_KEY));
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (!fit || !fit->centred || !GDK_IS_X11_SURFACE(surface)) return;
  Size size;
  gtk_window_get_default_size(GTK_WINDOW(widget), &size.width, &size.height);
  const auto xw = x_window_of(GTK_WINDOW(widget));
  const auto [x, y] = centred_in(fit->area, size);
  XMoveWindow(xw.display, xw.window, x * xw.scale, y * xw.scale);
  // A position of the program's own, which the window manager reads when
  // the window maps; GTK rewrites the hints without it only later.
  change_hints(xw, [&](XSizeHints& hints) {
    hints.flags |= PPosition;
    hints.x = x * xw.scale;
    hints.y = y * xw.scale;
  });
}

// The room the window manager's frame takes across and down, in device
// pixels: set before it maps the window (the frame's own geometry may still
// be changing then), and nothing where it names none.
std::pair<long, long> frame_room(const XWindowOf& xw) {
  std::pair<long, long> room{0, 0};
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom name = XInternAtom(xw.display, "_NET_FRAME_EXTENTS", False);
  if (XGetWindowProperty(xw.display, xw.window, name, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after,
                         &data) == Success &&
      type == XA_CARDINAL && format == 32 && items == 4) {
    const auto* extents = reinterpret_cast<const long*>(data);  // left, right, top, bottom
    room = {extents[0] + extents[1], extents[2] + extents[3]};
  }
  if (data) XFree(data);
  return room;
}

// Once the window manager has mapped the window with its frame: the
// minimum leaves room for the frame, and a frame that does not fit the work
// area shrinks the window, centred there.
gboolean on_x_event(GdkX11Display*, XEvent* event, gpointer data) {
  auto* window = GTK_WINDOW(data);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface || event->type != MapNotify || event->xmap.window != gdk_x11_surface_get_xid(surface)) return FALSE;
  g_signal_handlers_disconnect_by_func(gdk_surface_get_display(surface), reinterpret_cast<gpointer>(on_x_event), data);
  const auto* fit = static_cast<Fit*>(g_object_get_data(G_OBJECT(window), FIT_KEY));
  if (!fit) return FALSE;
  const auto xw = x_window_of(window);
  const auto [across, down] = frame_room(xw);
  const Size frame{logical_pixels(across, xw.scale), logical_pixels(down, xw.scale)};
  // The window as GTK was asked for it, fitted to what the frame leaves of
  // the work area.
  const auto refit = refit_to_frame(fit->size, frame, fit->minimum, fit->area, fit->centred);
  if (!refit) return FALSE;
  // The window manager may have fitted the window itself meanwhile, and GTK
  // may be growing it back to its minimum just now: the new minimum and size
  // go to the window manager from us at once, after whatever GTK asked.
  const auto [size, minimum] = refit->fit;
  set_minimum(window, minimum);
  gtk_window_set_default_size(window, size.width, size.height);
  change_hints(xw, [&](XSizeHints& hints) {
    hints.flags |= PMinSize;
    hints.min_width = minimum.width * xw.scale;
    hints.min_height = minimum.height * xw.scale;
  });
  const auto width = unsigned(size.width * xw.scale), height = unsigned(size.height * xw.scale);
  if (refit->position) {
    XMoveResizeWindow(xw.display, xw.window, refit->position->x * xw.scale, refit->position->y * xw.scale, width,
                      height);
  } else {
    XResizeWindow(xw.display, xw.window, width, height);
  }
  return FALSE;
}

}  // namespace

void place_window(GtkWindow* window, const WindowSpec& spec) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  Rect area{0, 0, spec.width, spec.height};
  if (GdkMonitor* monitor = target_monitor(display)) area = rect_of(bridge::work_area(monitor));
  const WindowFit fit = fit_to_work_area(spec, area);
  gtk_window_set_default_size(window, fit.size.width, fit.size.height);
  set_minimum(window, fit.minimum);
  if (!GDK_IS_X11_DISPLAY(display)) {
    // Without a window manager's frame (Wayland) the window draws its own
    // title bar, and GTK 4 counts that bar in the default size, where GTK 3
    // counted only the content: the bar is GTK's usual one, made here so
    // that its height can be added.
    GtkWidget* bar = gtk_header_bar_new();
    gtk_window_set_titlebar(window, bar);
    int bar_height = 0;
    gtk_widget_measure(bar, GTK_ORIENTATION_VERTICAL, fit.size.width, nullptr, &bar_height, nullptr, nullptr);
    const WindowFit with_bar = with_title_bar(fit, bar_height);
    gtk_window_set_default_size(window, with_bar.size.width, with_bar.size.height);
    set_minimum(window, with_bar.minimum);
    return;
  }
  g_object_set_data_full(G_OBJECT(window), FIT_KEY,
                         new Fit{fit.size, {spec.min_width, spec.min_height}, spec.centred, area},
                         [](gpointer p) { delete static_cast<Fit*>(p); });
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), nullptr);
  // Held by the window: the handler goes with it, should it never map.
  g_signal_connect_object(display, "xevent", G_CALLBACK(on_x_event), window, GConnectFlags(0));
}

}  // namespace shell
