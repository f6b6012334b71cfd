// Page operations that read windows, web views, monitors and the pointer,
// and the window and application events pages can listen to. Sizes and
// positions go out in physical pixels (logical pixels times the scale
// factor), as the page API's Physical* types expect. What GTK 3 and GTK 4
// ask differently is each toolkit's (shell/webkitgtk/page_windows.h).
#include <algorithm>
#include <cstring>

#include "shell/webkitgtk/page_bridge.h"
#include "shell/webkitgtk/page_windows.h"

namespace shell::bridge {
namespace {

// Fills a table of named handlers that answer a page's calls, and turns toolkit signals into
// events for listening pages. Reads of one window go through window_read, which finds the window
// the call names and replies with what a small function reads from it; the monitor and pointer
// handlers reply directly. Events start with start_window_events, which connects one window's
// signals once and then calls start_app_events for the signals the whole process shares. Signal
// data holds the application core weakly and names windows by label, so each handler locks the
// core first and does nothing once it is gone.
int scale_of(WindowEntry& e) { return gtk_widget_get_scale_factor(GTK_WIDGET(e.window)); }

Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }
Json point_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

// Asks through a Window handle built from the label, then scales the answer. Both
// window.inner_size and webview.size reply with this, so the two agree.
Json inner_size(Host& host, WindowEntry& e) {
  const int s = scale_of(e);
  const Size size = Window(host.core.shared_from_this(), e.spec.label).inner_size();
  return size_json(size.width * s, size.height * s);
}

// The view's top-left corner in its window.
std::pair<int, int> view_offset(WindowEntry& e) {
#if SHELL_WEBKIT_6
  double x = 0, y = 0;
#else
  int x = 0, y = 0;
#endif
  // The view's own origin (0, 0) is translated into the window's coordinates. The out-parameters
  // are doubles in GTK 4 and ints in GTK 3, hence the two declarations above; the result is in
  // logical pixels, and callers scale it.
  gtk_widget_translate_coordinates(GTK_WIDGET(e.view), GTK_WIDGET(e.window), 0, 0, &x, &y);
  return {int(x), int(y)};
}

// The explicit dark preference decides first; otherwise the theme's name does, by its ending
// alone. "Adwaita-dark" counts as dark, while "Darkroom" does not. With no settings object or no
// theme name the answer is light.
bool prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  g_autofree char* theme = nullptr;
  // g_object_get writes through untyped pointers, so `dark` must be a gboolean and not a bool. The
  // theme name comes back as a copy, which g_autofree releases on each return path.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  if (dark) return true;
  if (!theme) return false;
  const std::string name = theme;
  return name.ends_with("-dark") || name.ends_with("-Dark") || name.ends_with(":dark");
}

// Scales every coordinate by the monitor's own factor: at scale 2, a monitor at x 1920 that is
// 1280 wide goes out as x 3840 and width 2560. A null monitor becomes JSON null. `index` counts
// from zero and matters only when the monitor has no model name.
Json monitor_json(GdkMonitor* monitor, int index) {
  if (!monitor) return nullptr;
  const int s = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle g{};
  gdk_monitor_get_geometry(monitor, &g);
  const GdkRectangle w = work_area(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // The null and empty checks bind before the `?`, so either case takes the numbered name; index 0
  // gives "Monitor 1".
  const std::string name = model && *model ? model : "Monitor " + std::to_string(index + 1);
  return Json{
      {"name", name},
      {"scaleFactor", s},
      {"position", point_json(g.x * s, g.y * s)},
      {"size", size_json(g.width * s, g.height * s)},
      {"workArea", {{"position", point_json(w.x * s, w.y * s)}, {"size", size_json(w.width * s, w.height * s)}}}};
}

// A monitor with its place in the display's list, for its stand-in name.
Json listed_monitor_json(GdkDisplay* display, GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const auto all = monitors(display);
  const auto at = std::find(all.begin(), all.end(), monitor);
  // The position in the same list that window.available_monitors walks, so an unnamed monitor gets
  // the same name from either call. One that is not in the list falls back to index 0.
  return monitor_json(monitor, at == all.end() ? 0 : int(at - all.begin()));
}

GdkMonitor* primary_monitor(GdkDisplay* display) {
  if (GdkMonitor* m = named_primary_monitor(display)) return m;
  // X servers without a primary output name none; the first is the usual stand-in.
  const auto all = monitors(display);
  return all.empty() ? nullptr : all.front();
}

// A read of one window: `read` gets the window the call names.
template <class F>
Handler window_read(Host& host, F read) {
  // `read` is copied into the handler, but the host is held by reference and must outlive the
  // handler table. When no window is found, `read` is not run and this wrapper sends no reply of
  // its own.
  return [&host, read](Call call) {
    if (WindowEntry* e = target_window(host, call)) call.reply.ok(read(*e));
  };
}

// Takes a fresh window_state on each call and replies with the one flag picked from it.
template <class F>
Handler state_read(Host& host, F flag) {
  return window_read(host, [flag](WindowEntry& e) { return Json(flag(window_state(e))); });
}

// The listener check skips the emit when nobody listens, but the payload has already been built by
// then.
void emit_to_window(Host& host, const std::string& label, const char* event, const Json& payload) {
  if (host.has_listeners(event)) host.emit(event, label, payload);
}

// The window's events that GTK 3 and GTK 4 tell the same way.
struct WindowSource {
  std::weak_ptr<AppCore> core;
  std::string label;
};

template <class F>
void with_host(const WindowSource& source, F f) {
  // The locked pointer keeps the core alive until `f` returns, even if its last other owner lets
  // go meanwhile.
  if (auto core = source.core.lock()) f(Host::of(*core));
}

}  // namespace

// Keeps a label and not the entry, so configured() looks the window up afresh and stops quietly if
// it has gone.
WindowWatch::WindowWatch(AppCore& core, std::string label) : core_(core.shared_from_this()), label_(std::move(label)) {}

// Records a starting geometry without sending events, so a later configured() with the same values
// stays silent.
void WindowWatch::seed(int width, int height, int x, int y) {
  width_ = width;
  height_ = height;
  x_ = x;
  y_ = y;
}

// Compares the new geometry with the last one recorded and sends only what changed. From 800x600
// at (0, 0), a call with 900x600 at (0, 0) and scale 2 sends one resized event of 1800x1200 and no
// moved event.
void WindowWatch::configured(int width, int height, int x, int y) {
  auto core = core_.lock();
  WindowEntry* w = core ? find_window(*core, label_) : nullptr;
  if (!w) return;
  Host& h = Host::of(*core);
  const int s = scale_of(*w);
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    emit_to_window(h, label_, "window:resized", size_json(width * s, height * s));
  }
  if (x != x_ || y != y_) {
    x_ = x;
    y_ = y;
    // `x` and `y` only reveal that the window moved; the position sent is the frame's, the same
    // source window.outer_position reads.
    const GdkRectangle f = window_frame(*w);
    emit_to_window(h, label_, "window:moved", point_json(f.x * s, f.y * s));
  }
}

// May be called repeatedly for one label: the mark on the window object lets only the first call
// connect. The mark goes with the window, so a new window under the same label is connected
// afresh.
void start_window_events(Host& host, const std::string& label) {
  WindowEntry* e = find_window(host.core, label);
  if (!e || g_object_get_data(G_OBJECT(e->window), "shell-bridge-events")) return;
  g_object_set_data(G_OBJECT(e->window), "shell-bridge-events", GINT_TO_POINTER(1));
  watch_configure(*e, new WindowWatch(host.core, label));

  auto* source = new WindowSource{host.core.shared_from_this(), label};
  // Both handlers below share this one `source`. The weak notification frees it when the window is
  // disposed, so no handler may delete it.
  g_object_weak_ref(
      G_OBJECT(e->window), [](gpointer p, GObject*) { delete static_cast<WindowSource*>(p); }, source);
  // One property covers both directions, so the handler reads the current state to choose between
  // focus and blur.
  g_signal_connect(e->window, "notify::is-active", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer p) {
                     const bool active = gtk_window_is_active(w);
                     with_host(*static_cast<WindowSource*>(p), [&](Host& h) {
                       emit_to_window(h, static_cast<WindowSource*>(p)->label, active ? "window:focus" : "window:blur",
                                      nullptr);
                     });
                   }),
                   source);
  g_signal_connect(
      e->window, "notify::scale-factor", G_CALLBACK(+[](GtkWidget* w, GParamSpec*, gpointer p) {
        const int scale = gtk_widget_get_scale_factor(w);
        with_host(*static_cast<WindowSource*>(p), [&](Host& h) {
          emit_to_window(h, static_cast<WindowSource*>(p)->label, "window:scale-changed", Json{{"scaleFactor", scale}});
        });
      }),
      source);
  // The theme belongs to the whole desktop; each window hears it too.
  start_app_events(host);
}

// Each start_window_events call ends up here, so it must tolerate repeats.
void start_app_events(Host& host) {
  // Process-wide signals, connected once, for the application whose page
  // listens now (a test process builds one application after another);
  // they hold it weakly.
  static std::weak_ptr<AppCore> current;
  static bool connected = false;
  // Must come before the early return: the handlers connected by the first call read `current`,
  // and this is how they come to serve a newer application.
  current = host.core.shared_from_this();
  if (connected) return;
  connected = true;
  // The static's address stays valid for the life of the process, as the signals' user data must,
  // since these handlers are not disconnected here.
  auto* core = &current;
  auto theme_changed = +[](GObject*, GParamSpec*, gpointer p) {
    auto core = static_cast<std::weak_ptr<AppCore>*>(p)->lock();
    if (!core) return;
    Host& h = Host::of(*core);
    // Worked out again from both settings, since either may have triggered this. Nothing compares
    // it with the last value, so a switch between two light themes sends "light" again.
    const Json theme = prefers_dark() ? "dark" : "light";
    if (h.has_listeners("app:theme-changed")) h.emit("app:theme-changed", "app", theme);
    if (h.has_listeners("window:theme-changed")) {
      for (const auto& [label, entry] : core->backend->windows) h.emit("window:theme-changed", label, theme);
    }
  };
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(theme_changed), core);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(theme_changed), core);
  }
  if (GdkDisplay* display = gdk_display_get_default()) {
    watch_monitors(
        display,
        [](gpointer p) {
          auto core = static_cast<std::weak_ptr<AppCore>*>(p)->lock();
          if (!core) return;
          Host& h = Host::of(*core);
          if (h.has_listeners("app:monitors-changed")) h.emit("app:monitors-changed", "app", nullptr);
        },
        core);
  }
}

// `h` is the handler table here, while in the event functions above it is the host.
void add_window_operations(Host& host, Handlers& h) {
  h["window.list"] = [&host](Call call) {
    // Starts as an explicit array so that an empty result goes out as [] and not null.
    Json labels = Json::array();
    for (const auto& [label, entry] : host.core.backend->windows) labels.push_back(label);
    call.reply.ok(std::move(labels));
  };
  h["window.current"] = [](Call call) { call.reply.ok(call.caller.window); };
  h["window.scale_factor"] = window_read(host, [](WindowEntry& e) { return Json(scale_of(e)); });
  h["window.inner_position"] = window_read(host, [](WindowEntry& e) {
    const GdkRectangle origin = content_origin(e);
    // Content origin and view offset are both logical, so they are added before scaling: an origin
    // y of 100 and an offset of 40 at scale 2 give 280.
    const auto [dx, dy] = view_offset(e);
    return point_json((origin.x + dx) * scale_of(e), (origin.y + dy) * scale_of(e));
  });
  h["window.outer_position"] = window_read(host, [](WindowEntry& e) {
    const GdkRectangle f = window_frame(e);
    return point_json(f.x * scale_of(e), f.y * scale_of(e));
  });
  h["window.inner_size"] = window_read(host, [&host](WindowEntry& e) { return inner_size(host, e); });
  h["window.outer_size"] = window_read(host, [](WindowEntry& e) {
    const GdkRectangle f = window_frame(e);
    return size_json(f.width * scale_of(e), f.height * scale_of(e));
  });
  h["window.is_fullscreen"] = state_read(host, [](const WindowState& s) { return s.fullscreen; });
  h["window.is_minimized"] = state_read(host, [](const WindowState& s) { return s.minimized; });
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
  h["window.is_visible"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(gtk_widget_get_visible(GTK_WIDGET(e.window)))); });
  h["window.is_enabled"] =
      window_read(host, [](WindowEntry& e) { return Json(bool(gtk_widget_get_sensitive(GTK_WIDGET(e.window)))); });
  h["window.is_always_on_top"] = state_read(host, [](const WindowState& s) { return s.above; });
  h["window.is_visible_on_all_workspaces"] = state_read(host, [](const WindowState& s) { return s.sticky; });
  h["window.title"] = window_read(host, [](WindowEntry& e) {
    const char* title = gtk_window_get_title(e.window);
    // GTK returns null for a window without a title; the page gets an empty string.
    return Json(title ? title : "");
  });
  h["window.theme"] = window_read(host, [](WindowEntry&) { return Json(prefers_dark() ? "dark" : "light"); });
  // An action wrapped as a read, replying null. The reply does not wait for the window to change
  // state, so a page that asks is_maximized at once may still see the old one.
  h["window.toggle_maximize"] = window_read(host, [](WindowEntry& e) {
    if (gtk_window_is_maximized(e.window)) {
      gtk_window_unmaximize(e.window);
    } else {
      gtk_window_maximize(e.window);
    }
    return Json(nullptr);
  });

  h["window.current_monitor"] = window_read(host, [](WindowEntry& e) {
    return listed_monitor_json(gtk_widget_get_display(GTK_WIDGET(e.window)), window_monitor(e));
  });
  h["window.primary_monitor"] = [](Call call) {
    GdkDisplay* display = gdk_display_get_default();
    call.reply.ok(display ? listed_monitor_json(display, primary_monitor(display)) : Json(nullptr));
  };
  h["window.available_monitors"] = [](Call call) {
    Json list = Json::array();
    if (GdkDisplay* display = gdk_display_get_default()) {
      const auto all = monitors(display);
      for (std::size_t i = 0; i < all.size(); ++i) list.push_back(monitor_json(all[i], int(i)));
    }
    call.reply.ok(std::move(list));
  };
  h["window.monitor_from_point"] = [](Call call) {
    const double x = call.args["x"], y = call.args["y"];
    GdkDisplay* display = gdk_display_get_default();
    // Without a display the list is empty, the loop is skipped and the reply is null.
    const auto all = display ? monitors(display) : std::vector<GdkMonitor*>{};
    for (std::size_t i = 0; i < all.size(); ++i) {
      const int s = gdk_monitor_get_scale_factor(all[i]);
      GdkRectangle g{};
      gdk_monitor_get_geometry(all[i], &g);
      // The page's point is physical, so each monitor's rectangle is scaled before comparing. The
      // right and bottom edges are excluded: a monitor at x 0, 1920 wide at scale 1, holds 1919
      // but not 1920. The first match in list order wins.
      if (x >= g.x * s && x < (g.x + g.width) * s && y >= g.y * s && y < (g.y + g.height) * s) {
        return call.reply.ok(monitor_json(all[i], int(i)));
      }
    }
    call.reply.ok(nullptr);
  };
  h["window.cursor_position"] = [](Call call) {
    GdkDisplay* display = gdk_display_get_default();
    const auto at = display ? pointer_position(display) : std::nullopt;
    // Covers a missing display as well as a missing pointer, so `display` is not null below.
    if (!at) return call.reply.fail("\"window.cursor_position\": this display has no pointer");
    int s = 1;
    for (GdkMonitor* m : monitors(display)) {
      GdkRectangle g{};
      gdk_monitor_get_geometry(m, &g);
      // The pointer is in logical pixels here, so it is compared with unscaled geometry, unlike in
      // monitor_from_point. The monitor that contains it supplies the scale; if none does, the
      // factor stays 1.
      if (at->x >= g.x && at->x < g.x + g.width && at->y >= g.y && at->y < g.y + g.height) {
        s = gdk_monitor_get_scale_factor(m);
        break;
      }
    }
    call.reply.ok(point_json(at->x * s, at->y * s));
  };

  // Web views: one per window, under the window's label.
  h["webview.list"] = [&host](Call call) {
    Json list = Json::array();
    for (const auto& [label, entry] : host.core.backend->windows) list.push_back({{"label", label}, {"window", label}});
    call.reply.ok(std::move(list));
  };
  // Relative to the window's corner and not the screen, unlike window.inner_position.
  h["webview.position"] = window_read(host, [](WindowEntry& e) {
    const auto [x, y] = view_offset(e);
    return point_json(x * scale_of(e), y * scale_of(e));
  });
  h["webview.size"] = window_read(host, [&host](WindowEntry& e) { return inner_size(host, e); });
  // Written out without window_read because it can fail after the window has been found.
  h["webview.toggle_devtools"] = [&host](Call call) {
    WindowEntry* e = target_window(host, call);
    if (!e) return;
    WebKitSettings* settings = webkit_web_view_get_settings(e->view);
    if (!webkit_settings_get_enable_developer_extras(settings)) {
      return call.reply.fail("\"webview.toggle_devtools\": the developer tools are not enabled in this build");
    }
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(e->view);
    // The inspector has a web view of its own only while it is loaded, so a non-null result means
    // it is open and should be closed.
    if (webkit_web_inspector_get_web_view(inspector)) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    call.reply.ok();
  };
}

}  // namespace shell::bridge
