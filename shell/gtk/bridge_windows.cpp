// Page operations that read windows, web views, monitors and the pointer,
// and the window and application events pages can listen to. Sizes and
// positions go out in physical pixels (logical pixels times the scale
// factor), as the page API's Physical* types expect.
#include <cstring>

#include "shell/webkit/page_bridge.h"

namespace shell::bridge {
namespace {

int scale_of(WindowEntry& e) { return gtk_widget_get_scale_factor(GTK_WIDGET(e.window)); }

// A window not yet realised has no GdkWindow; it then reports no flags, and the questions built on
// them answer false.
GdkWindowState state_of(WindowEntry& e) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }
Json point_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

// Measures the web view, not the window, so a menu bar above the page is not counted.
Json inner_size(WindowEntry& e) {
  const int s = scale_of(e);
  return size_json(gtk_widget_get_allocated_width(GTK_WIDGET(e.view)) * s,
                   gtk_widget_get_allocated_height(GTK_WIDGET(e.view)) * s);
}

// The content area's top-left corner on the screen.
Json inner_position(WindowEntry& e) {
  // The window's origin on the screen plus the view's offset inside it, scaled last: an origin of
  // (100, 50) and an offset of (0, 30) at scale 2 give (200, 160). Without a GdkWindow the origin
  // counts as (0, 0).
  const int s = scale_of(e);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window));
  int x = 0, y = 0, dx = 0, dy = 0;
  if (gdk) gdk_window_get_origin(gdk, &x, &y);
  gtk_widget_translate_coordinates(GTK_WIDGET(e.view), GTK_WIDGET(e.window), 0, 0, &dx, &dy);
  return point_json((x + dx) * s, (y + dy) * s);
}

// The whole window, the window manager's frame included.
GdkRectangle frame_of(WindowEntry& e) {
  // Stays all zero until the window is realised, so its outer position and size then read as 0.
  GdkRectangle r{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window))) gdk_window_get_frame_extents(gdk, &r);
  return r;
}

// The explicit setting wins. A theme can also be dark by name alone, such as "Adwaita-dark", which
// is why start_app_events watches both properties.
bool prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  // g_object_get hands out a copy of the string, which is freed on whichever return is taken.
  g_autofree char* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  if (dark) return true;
  if (!theme) return false;
  const std::string name = theme;
  return name.ends_with("-dark") || name.ends_with("-Dark") || name.ends_with(":dark");
}

Json monitor_json(GdkMonitor* monitor, int index) {
  // No monitor is an answer, not an error: the page gets null.
  if (!monitor) return nullptr;
  const int s = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle g{}, w{};
  gdk_monitor_get_geometry(monitor, &g);
  gdk_monitor_get_workarea(monitor, &w);
  const char* model = gdk_monitor_get_model(monitor);
  // The model may be null or empty. The index counts from 0 and the name from 1, so index 0 gives
  // "Monitor 1".
  const std::string name = model && *model ? model : "Monitor " + std::to_string(index + 1);
  return Json{
      {"name", name},
      {"scaleFactor", s},
      {"position", point_json(g.x * s, g.y * s)},
      {"size", size_json(g.width * s, g.height * s)},
      {"workArea", {{"position", point_json(w.x * s, w.y * s)}, {"size", size_json(w.width * s, w.height * s)}}}};
}

int monitor_index(GdkDisplay* display, GdkMonitor* monitor) {
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return i;
  }
  return 0;
}

GdkMonitor* primary_monitor(GdkDisplay* display) {
  if (GdkMonitor* m = gdk_display_get_primary_monitor(display)) return m;
  // X servers without a primary output name none; the first is the usual stand-in.
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

// A read of one window: `read` gets the window the call names.
template <class F>
Handler window_read(Host& host, F read) {
  // The handler keeps a reference to the host, which must outlive it. What `read` returns becomes
  // the reply; when target_window finds no window, `read` is not run and no reply is sent from
  // here.
  return [&host, read](Call call) {
    if (WindowEntry* e = target_window(host, call)) call.reply.ok(read(*e));
  };
}

void emit_to_window(Host& host, const std::string& label, const char* event, const Json& payload) {
  if (host.has_listeners(event)) host.emit(event, label, payload);
}

// What one window's signal handlers share: how to find the application and window again, and the
// last geometry seen, in logical pixels. The size starts at -1 so that the first configure event
// counts as a resize; the position starts at 0, so a window first seen at (0, 0) reports no move.
struct EventSource {
  std::weak_ptr<AppCore> core;
  std::string label;
  int width = -1, height = -1, x = 0, y = 0;
};

// The caller supplies `core` to hold the application alive; the returned host may be used only
// while that pointer is held.
Host* host_of(EventSource& source, std::shared_ptr<AppCore>& core) {
  core = source.core.lock();
  return core ? &Host::of(*core) : nullptr;
}

}  // namespace

void start_window_events(Host& host, const std::string& label) {
  WindowEntry* e = find_window(host.core, label);
  // The mark on the window makes a second call do nothing. Without it each signal would be
  // connected again and every event sent twice.
  if (!e || g_object_get_data(G_OBJECT(e->window), "shell-bridge-events")) return;
  g_object_set_data(G_OBJECT(e->window), "shell-bridge-events", GINT_TO_POINTER(1));
  auto* source = new EventSource{host.core.shared_from_this(), label};
  // The source belongs to the window and is freed with it; the handlers below only borrow it.
  g_object_weak_ref(
      G_OBJECT(e->window), [](gpointer p, GObject*) { delete static_cast<EventSource*>(p); }, source);

  g_signal_connect(e->window, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* ev, gpointer p) -> gboolean {
                     auto& src = *static_cast<EventSource*>(p);
                     std::shared_ptr<AppCore> core;
                     Host* h = host_of(src, core);
                     // Looked up by label on each event, since the entry may have left the
                     // application's map while the GTK window still sends signals.
                     WindowEntry* w = h ? find_window(*core, src.label) : nullptr;
                     if (!w) return FALSE;
                     const int s = scale_of(*w);
                     // Configure events come for moves and resizes alike, so only a real change is
                     // passed on. The comparison is in logical pixels and the event in physical
                     // ones: 800 x 600 at scale 2 goes out as 1600 x 1200.
                     if (ev->width != src.width || ev->height != src.height) {
                       src.width = ev->width;
                       src.height = ev->height;
                       emit_to_window(*h, src.label, "window:resized", size_json(ev->width * s, ev->height * s));
                     }
                     if (ev->x != src.x || ev->y != src.y) {
                       src.x = ev->x;
                       src.y = ev->y;
                       // The event's own position only tells that the window moved. What goes out
                       // is the frame's corner, so that it agrees with "window.outer_position".
                       const GdkRectangle f = frame_of(*w);
                       emit_to_window(*h, src.label, "window:moved", point_json(f.x * s, f.y * s));
                     }
                     // FALSE lets GTK's own handling go on, which lays the window out at its new
                     // size.
                     return FALSE;
                   }),
                   source);
  // Serves both focus signals; `in` tells them apart. The label is enough here, so no window is
  // looked up.
  auto focus = +[](GtkWidget*, GdkEventFocus* ev, gpointer p) -> gboolean {
    auto& src = *static_cast<EventSource*>(p);
    std::shared_ptr<AppCore> core;
    if (Host* h = host_of(src, core)) emit_to_window(*h, src.label, ev->in ? "window:focus" : "window:blur", nullptr);
    return FALSE;
  };
  g_signal_connect(e->window, "focus-in-event", G_CALLBACK(focus), source);
  g_signal_connect(e->window, "focus-out-event", G_CALLBACK(focus), source);
  g_signal_connect(
      e->window, "notify::scale-factor", G_CALLBACK(+[](GtkWidget* w, GParamSpec*, gpointer p) {
        auto& src = *static_cast<EventSource*>(p);
        std::shared_ptr<AppCore> core;
        if (Host* h = host_of(src, core)) {
          emit_to_window(*h, src.label, "window:scale-changed", Json{{"scaleFactor", gtk_widget_get_scale_factor(w)}});
        }
      }),
      source);
  // The theme belongs to the whole desktop; each window hears it too.
  start_app_events(host);
}

void start_app_events(Host& host) {
  // Process-wide signals, connected once, for the application whose page
  // listens now (a test process builds one application after another);
  // they hold it weakly.
  static std::weak_ptr<AppCore> current;
  static bool connected = false;
  // Set before the early return, so that a later application takes over the handlers already
  // connected.
  current = host.core.shared_from_this();
  if (connected) return;
  connected = true;
  // The handlers get the address of the static itself, not a copy. It stays valid for the whole
  // process, and assigning to `current` redirects them.
  auto* core = &current;
  // Sends the theme once for the application and once per window under its label. It is read
  // afresh through prefers_dark, because either of the two properties may have changed.
  auto theme_changed = +[](GObject*, GParamSpec*, gpointer p) {
    auto core = static_cast<std::weak_ptr<AppCore>*>(p)->lock();
    if (!core) return;
    Host& h = Host::of(*core);
    const Json theme = prefers_dark() ? "dark" : "light";
    if (h.has_listeners("app:theme-changed")) h.emit("app:theme-changed", "app", theme);
    if (h.has_listeners("window:theme-changed")) {
      for (const auto& [label, entry] : core->backend->windows) h.emit("window:theme-changed", label, theme);
    }
  };
  // There are no settings and no screen without a display; the signals are then left out.
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(theme_changed), core);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(theme_changed), core);
  }
  if (GdkScreen* screen = gdk_screen_get_default()) {
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(+[](GdkScreen*, gpointer p) {
                       auto core = static_cast<std::weak_ptr<AppCore>*>(p)->lock();
                       if (!core) return;
                       Host& h = Host::of(*core);
                       // The event carries no data; a page that wants the new layout asks for
                       // "window.available_monitors".
                       if (h.has_listeners("app:monitors-changed")) h.emit("app:monitors-changed", "app", nullptr);
                     }),
                     core);
  }
}

// Fills `h` with the operations by name. Most are reads wrapped by window_read; those that need no
// window, or can fail in their own way, answer the call themselves. Many keep a reference to
// `host`, so the table must not outlive it.
void add_window_operations(Host& host, Handlers& h) {
  // The windows are in a std::map, so the labels come out in sorted order.
  h["window.list"] = [&host](Call call) {
    Json labels = Json::array();
    for (const auto& [label, entry] : host.core.backend->windows) labels.push_back(label);
    call.reply.ok(std::move(labels));
  };
  // Answers with the window the call came from, not with one named in its arguments.
  h["window.current"] = [](Call call) { call.reply.ok(call.caller.window); };
  h["window.scale_factor"] = window_read(host, [](WindowEntry& e) { return Json(scale_of(e)); });
  h["window.inner_position"] = window_read(host, inner_position);
  h["window.outer_position"] = window_read(host, [](WindowEntry& e) {
    const GdkRectangle f = frame_of(e);
    return point_json(f.x * scale_of(e), f.y * scale_of(e));
  });
  h["window.inner_size"] = window_read(host, inner_size);
  h["window.outer_size"] = window_read(host, [](WindowEntry& e) {
    const GdkRectangle f = frame_of(e);
    return size_json(f.width * scale_of(e), f.height * scale_of(e));
  });
  // The flags in state_of follow what the window manager reports, so a change just asked for may
  // not show yet.
  h["window.is_fullscreen"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(state_of(e) & GDK_WINDOW_STATE_FULLSCREEN)); });
  h["window.is_minimized"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(state_of(e) & GDK_WINDOW_STATE_ICONIFIED)); });
  h["window.is_maximized"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(gtk_window_is_maximized(e.window))); });
  h["window.is_focused"] = window_read(host, [](WindowEntry& e) { return Json(bool(gtk_window_is_active(e.window))); });
  h["window.is_decorated"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(gtk_window_get_decorated(e.window))); });
  h["window.is_resizable"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(gtk_window_get_resizable(e.window))); });
  // GTK ties maximising to resizing and offers no way to take minimising
  // away, which the shell never asks for.
  h["window.is_maximizable"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(gtk_window_get_resizable(e.window))); });
  h["window.is_minimizable"] = window_read(host, [](WindowEntry&) { return Json(true); });
  h["window.is_closable"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(gtk_window_get_deletable(e.window))); });
  // This is the widget's own flag: a minimised window still counts as visible.
  h["window.is_visible"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(gtk_widget_get_visible(GTK_WIDGET(e.window)))); });
  h["window.is_enabled"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(gtk_widget_get_sensitive(GTK_WIDGET(e.window)))); });
  h["window.is_always_on_top"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(state_of(e) & GDK_WINDOW_STATE_ABOVE)); });
  h["window.is_visible_on_all_workspaces"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(state_of(e) & GDK_WINDOW_STATE_STICKY)); });
  // GTK gives null for a window that has no title; the page gets an empty string.
  h["window.title"] = window_read(host, [](WindowEntry& e) {
    const char* title = gtk_window_get_title(e.window);
    return Json(title ? title : "");
  });
  // The answer is the same for every window, but going through window_read still requires the
  // window to exist.
  h["window.theme"] = window_read(host, [](WindowEntry&) { return Json(prefers_dark() ? "dark" : "light"); });
  // Goes through window_read although it acts, and so replies null. GTK only passes the wish to
  // the window manager, so "window.is_maximized" may give the old state right after the reply.
  h["window.toggle_maximize"] = window_read(host, [](WindowEntry& e) {
    if (gtk_window_is_maximized(e.window)) {
      gtk_window_unmaximize(e.window);
    } else {
      gtk_window_maximize(e.window);
    }
    return Json(nullptr);
  });

  // Null until the window is realised, since only a GdkWindow can be matched to a monitor.
  h["window.current_monitor"] = window_read(host, [](WindowEntry& e) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(e.window));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e.window));
    GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    return monitor_json(m, m ? monitor_index(display, m) : 0);
  });
  // Asks the default display, so it needs no window and gives null when there is no display or no
  // monitor.
  h["window.primary_monitor"] = [](Call call) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = display ? primary_monitor(display) : nullptr;
    call.reply.ok(monitor_json(m, m ? monitor_index(display, m) : 0));
  };
  h["window.available_monitors"] = [](Call call) {
    Json list = Json::array();
    if (GdkDisplay* display = gdk_display_get_default()) {
      for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        list.push_back(monitor_json(gdk_display_get_monitor(display, i), i));
      }
    }
    call.reply.ok(std::move(list));
  };
  h["window.monitor_from_point"] = [](Call call) {
    const double x = call.args["x"], y = call.args["y"];
    GdkDisplay* display = gdk_display_get_default();
    // Without a display the count is 0, the loop is skipped and the answer is null.
    for (int i = 0, n = display ? gdk_display_get_n_monitors(display) : 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      const int s = gdk_monitor_get_scale_factor(m);
      GdkRectangle g{};
      gdk_monitor_get_geometry(m, &g);
      // The point is in physical pixels, so each monitor is scaled by its own factor, as in
      // monitor_json. The right and bottom edges are excluded: a monitor 1280 logical pixels wide
      // at x 0 and scale 2 covers 0 up to but not including 2560, so neighbours do not both claim
      // an edge.
      if (x >= g.x * s && x < (g.x + g.width) * s && y >= g.y * s && y < (g.y + g.height) * s) {
        return call.reply.ok(monitor_json(m, i));
      }
    }
    call.reply.ok(nullptr);
  };
  h["window.cursor_position"] = [](Call call) {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return call.reply.fail("\"window.cursor_position\": this display has no pointer");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // GDK gives the pointer in logical pixels. The factor is that of the monitor it is on, which
    // puts the result in the same coordinates as that monitor's rectangle; 1 stands in when there
    // is no monitor.
    GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
    const int s = m ? gdk_monitor_get_scale_factor(m) : 1;
    call.reply.ok(point_json(x * s, y * s));
  };

  // Web views: one per window, under the window's label.
  h["webview.list"] = [&host](Call call) {
    Json list = Json::array();
    for (const auto& [label, entry] : host.core.backend->windows) list.push_back({{"label", label}, {"window", label}});
    call.reply.ok(std::move(list));
  };
  // Relative to the window, unlike "window.inner_position", which is relative to the screen.
  h["webview.position"] = window_read(host, [](WindowEntry& e) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(e.view), GTK_WIDGET(e.window), 0, 0, &x, &y);
    return point_json(x * scale_of(e), y * scale_of(e));
  });
  h["webview.size"] = window_read(host, inner_size);
  h["webview.toggle_devtools"] = [&host](Call call) {
    WindowEntry* e = target_window(host, call);
    if (!e) return;
    WebKitSettings* settings = webkit_web_view_get_settings(e->view);
    // Checked first so that the page gets an error rather than a success with no inspector shown.
    if (!webkit_settings_get_enable_developer_extras(settings)) {
      return call.reply.fail("\"webview.toggle_devtools\": the developer tools are not enabled in this build");
    }
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(e->view);
    // The inspector has a web view of its own only while it is open, which tells whether to close
    // or show it.
    if (webkit_web_inspector_get_web_view(inspector)) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    call.reply.ok();
  };
}

}  // namespace shell::bridge
