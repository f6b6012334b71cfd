// What the page bridge's window operations ask of GTK 4
// (shell/webkitgtk/page_windows.h). GTK 4 keeps where windows are to the
// window manager, so under X11 the place of a window, its frame and the
// pointer come from the X server; a Wayland compositor tells no client
// where anything is, and there they are not known.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <memory>

#include "shell/webkitgtk/page_windows.h"

namespace shell::bridge {
namespace {

constexpr const char* WATCH_KEY = "shell-window-watch";

GdkSurface* surface_of(GtkWindow* window) { return gtk_native_get_surface(GTK_NATIVE(window)); }

bool on_x11(GdkSurface* surface) { return surface && GDK_IS_X11_SURFACE(surface); }

// The frame's (left, right, top, bottom) in device pixels, as the window
// manager names it; nothing without one.
std::array<long, 4> frame_extents(Display* x, ::Window window) {
  std::array<long, 4> extents{};
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && items == 4) {
    const auto* values = reinterpret_cast<const long*>(data);
    std::copy(values, values + 4, extents.begin());
  }
  if (data) XFree(data);
  return extents;
}

// The window's content area on the screen (with_frame: its frame's), in
// GTK's pixels, rounded as GTK 3 rounds it: the corner down, the size up.
GdkRectangle on_screen(GtkWindow* window, bool with_frame) {
  GdkSurface* surface = surface_of(window);
  if (!surface) return {};
  GdkRectangle r{0, 0, gdk_surface_get_width(surface), gdk_surface_get_height(surface)};
  if (!on_x11(surface)) return r;
  Display* x = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  const int s = gdk_surface_get_scale_factor(surface);
  ::Window root = 0, child = 0;
  int left = 0, top = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(x, xid, &root, &left, &top, &width, &height, &border, &depth) ||
      !XTranslateCoordinates(x, xid, root, 0, 0, &left, &top, &child)) {
    return r;
  }
  long device_x = left, device_y = top, device_width = width, device_height = height;
  if (with_frame) {
    const auto [l, right, t, bottom] = frame_extents(x, xid);
    device_x -= l;
    device_y -= t;
    device_width += l + right;
    device_height += t + bottom;
  }
  const auto down = [s](long v) { return int(v >= 0 ? v / s : -((-v + s - 1) / s)); };
  const auto up = [s](long v) { return int((v + s - 1) / s); };
  return {down(device_x), down(device_y), up(device_width), up(device_height)};
}

// A window's watch, and where its frame was when the window manager last
// said, in GTK's pixels.
struct Watched {
  std::unique_ptr<WindowWatch> watch;
  int x = 0, y = 0;
};

Watched* watched(GtkWindow* window) { return static_cast<Watched*>(g_object_get_data(G_OBJECT(window), WATCH_KEY)); }

void report(GtkWindow* window) {
  Watched* w = watched(window);
  GdkSurface* surface = surface_of(window);
  if (w && surface) w->watch->configured(gdk_surface_get_width(surface), gdk_surface_get_height(surface), w->x, w->y);
}

// Sizes from the surface. Places, under X11, only from the window manager's
// word that the window has moved, as GTK 3 takes them: whatever moves the
// frame meanwhile (an animation of its own) is not the window's place.
void watch_surface(GtkWindow* window) {
  GdkSurface* surface = surface_of(window);
  g_signal_connect_object(surface, "layout",
                          G_CALLBACK(+[](GdkSurface*, int, int, gpointer w) { report(GTK_WINDOW(w)); }), window,
                          GConnectFlags(0));
  if (!on_x11(surface)) return;
  g_signal_connect_object(
      gdk_surface_get_display(surface), "xevent",
      G_CALLBACK(+[](GdkX11Display*, XEvent* event, gpointer p) -> gboolean {
        auto* window = GTK_WINDOW(p);
        GdkSurface* s = surface_of(window);
        Watched* w = watched(window);
        if (event->type != ConfigureNotify || !s || !w || event->xconfigure.window != gdk_x11_surface_get_xid(s)) {
          return FALSE;
        }
        if (event->xconfigure.send_event) {
          // The window manager's own, in the screen's coordinates.
          const auto extents = frame_extents(event->xconfigure.display, event->xconfigure.window);
          const int scale = gdk_surface_get_scale_factor(s);
          w->x = int(event->xconfigure.x - extents[0]) / scale;  // less the left and top of the frame
          w->y = int(event->xconfigure.y - extents[2]) / scale;
        } else {
          const GdkRectangle frame = on_screen(window, true);
          w->x = frame.x;
          w->y = frame.y;
        }
        report(window);
        return FALSE;
      }),
      window, GConnectFlags(0));
}

}  // namespace

WindowState window_state(WindowEntry& e) {
  GdkSurface* surface = surface_of(e.window);
  const GdkToplevelState state =
      surface && GDK_IS_TOPLEVEL(surface) ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) : GdkToplevelState(0);
  return {.fullscreen = bool(state & GDK_TOPLEVEL_STATE_FULLSCREEN),
          .minimized = bool(state & GDK_TOPLEVEL_STATE_MINIMIZED),
          .above = bool(state & GDK_TOPLEVEL_STATE_ABOVE),
          .sticky = bool(state & GDK_TOPLEVEL_STATE_STICKY)};
}

GdkRectangle window_frame(WindowEntry& e) { return on_screen(e.window, true); }

GdkRectangle content_origin(WindowEntry& e) {
  const GdkRectangle r = on_screen(e.window, false);
  return {r.x, r.y, 0, 0};
}

std::vector<GdkMonitor*> monitors(GdkDisplay* display) {
  // The list holds the monitors.
  GListModel* list = gdk_display_get_monitors(display);
  std::vector<GdkMonitor*> all;
  for (guint i = 0, n = g_list_model_get_n_items(list); i < n; ++i) {
    GObjectPtr<GdkMonitor> monitor(GDK_MONITOR(g_list_model_get_item(list, i)));
    all.push_back(monitor.get());
  }
  return all;
}

GdkMonitor* named_primary_monitor(GdkDisplay* display) {
  return GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_primary_monitor(display) : nullptr;
}

GdkMonitor* window_monitor(WindowEntry& e) {
  GdkSurface* surface = surface_of(e.window);
  return surface ? gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface) : nullptr;
}

GdkRectangle work_area(GdkMonitor* monitor) {
  GdkRectangle r{};
  if (GDK_IS_X11_MONITOR(monitor)) {
    gdk_x11_monitor_get_workarea(monitor, &r);
  } else {
    gdk_monitor_get_geometry(monitor, &r);
  }
  return r;
}

std::optional<GdkRectangle> pointer_position(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* x = gdk_x11_display_get_xdisplay(display);
  ::Window root = 0, child = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned mask = 0;
  if (!XQueryPointer(x, gdk_x11_display_get_xrootwindow(display), &root, &child, &root_x, &root_y, &win_x, &win_y,
                     &mask)) {
    return std::nullopt;
  }
  // One scale for the whole X screen.
  const auto all = monitors(display);
  const int s = all.empty() ? 1 : gdk_monitor_get_scale_factor(all.front());
  return GdkRectangle{root_x / s, root_y / s, 0, 0};
}

void watch_configure(WindowEntry& e, WindowWatch* watch) {
  auto* w = new Watched{std::unique_ptr<WindowWatch>(watch)};
  if (GdkSurface* surface = surface_of(e.window)) {
    const GdkRectangle frame = on_screen(e.window, true);
    w->x = frame.x;
    w->y = frame.y;
    w->watch->seed(gdk_surface_get_width(surface), gdk_surface_get_height(surface), frame.x, frame.y);
  }
  g_object_set_data_full(G_OBJECT(e.window), WATCH_KEY, w, [](gpointer p) { delete static_cast<Watched*>(p); });
  if (surface_of(e.window)) {
    watch_surface(e.window);
  } else {
    g_signal_connect(e.window, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) { watch_surface(GTK_WINDOW(w)); }),
                     nullptr);
  }
}

void watch_monitors(GdkDisplay* display, void (*changed)(gpointer), gpointer data) {
  struct Watch {
    void (*changed)(gpointer);
    gpointer data;
  };
  g_signal_connect_data(
      gdk_display_get_monitors(display), "items-changed", G_CALLBACK(+[](GListModel*, guint, guint, guint, gpointer p) {
        auto& w = *static_cast<Watch*>(p);
        w.changed(w.data);
      }),
      new Watch{changed, data}, [](gpointer p, GClosure*) { delete static_cast<Watch*>(p); }, GConnectFlags(0));
}

}  // namespace shell::bridge
