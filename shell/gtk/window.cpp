// A window in either GTK: the toplevel, the parts around its page, what
// the window manager is asked to do with it, and what a remembered window
// keeps between runs. The web view inside is shell/webkitgtk/web_view.cpp's;
// each toolkit's windows.cpp lays the parts out (fill_window).
#include <gtk/gtk.h>

#if GTK_MAJOR_VERSION >= 4
#include <gdk/x11/gdkx.h>
#else
#include <gdk/gdkx.h>
#endif

#include <cstdio>

#include "shell/fatal.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/window_parts.h"
#include "shell/linux/private_files.h"
#include "shell/webkitgtk/web_view.h"
#include "shell/window_state.h"

namespace shell {
namespace {

// The X server's time for a raise: a window manager that prevents focus
// stealing takes a raise without one as older than the user's last click.
std::uint32_t server_time(GtkWindow* window) {
#if GTK_MAJOR_VERSION >= 4
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface && GDK_IS_X11_SURFACE(surface)) return gdk_x11_get_server_time(surface);
#else
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
#endif
  return GDK_CURRENT_TIME;
}

// How long a remembered window's state waits for its changes to stop before
// it is written: a resize by the pointer changes the size at every step.
constexpr guint WRITE_AFTER_MS = 1000;

using Remembered = WindowEntry::Remembered;

// The state of the window whose WindowSpec asks to be remembered, as its file keeps
// it. A file that cannot be used is said once and otherwise ignored: the
// window opens as the first time, and its state replaces the file.
std::unique_ptr<Remembered> recall(const std::string& identifier, const WindowSpec& spec) {
  auto file = window_state_file_name(spec.remember_as);
  if (!file) fatal(file.error().message);
  auto remembered = std::make_unique<Remembered>();
  remembered->identifier = identifier;
  remembered->file = *file;
  remembered->now = initial_window_state(spec);
  const auto ignored = [](const std::string& why) {
    std::fprintf(stderr, "%s; the window opens at its usual size and zoom\n", why.c_str());
  };
  auto text = read_state_file(identifier, *file, WINDOW_STATE_MAX_BYTES);
  if (!text) {
    ignored(text.error().message);
  } else if (*text) {
    if (auto state = read_window_state(**text, spec)) {
      remembered->now = *state;
      remembered->stored = *state;
    } else {
      ignored(state_file_path(identifier, *file) + ": " + state.error().message);
    }
  }
  return remembered;
}

void write_now(Remembered& remembered) {
  if (remembered.write_soon) g_source_remove(remembered.write_soon);
  remembered.write_soon = 0;
  if (remembered.stored == remembered.now) return;
  if (auto written = write_state_file(remembered.identifier, remembered.file, write_window_state(remembered.now));
      !written) {
    if (!remembered.write_failed) {
      std::fprintf(stderr, "%s; the window's size and zoom are not kept\n", written.error().message.c_str());
    }
    remembered.write_failed = true;
    return;
  }
  remembered.stored = remembered.now;
}

// Whatever may have changed the window's state: what it is now.
void note_state(WindowEntry& entry) {
  Remembered& remembered = *entry.remembered;
  WindowState now = remembered.now;
  // Not on the screen (not yet shown, hidden, closing) the window's size
  // and state are only what GTK last asked for.
  if (gtk_widget_get_mapped(GTK_WIDGET(entry.window))) {
    now.maximised = gtk_window_is_maximized(entry.window);
    if (auto size = gtk::restored_size(entry.window)) now.size = *size;
  }
  now.zoom = webkit_web_view_get_zoom_level(entry.view);
  if (now == remembered.now) return;
  remembered.now = now;
  if (remembered.write_soon) g_source_remove(remembered.write_soon);
  remembered.write_soon = g_timeout_add(
      WRITE_AFTER_MS,
      [](gpointer data) -> gboolean {
        auto& r = *static_cast<Remembered*>(data);
        r.write_soon = 0;
        write_now(r);
        return G_SOURCE_REMOVE;
      },
      &remembered);
}

// A window that the window manager or another program unmaps without
// minimising it (withdraws it) is still mapped as far as the toolkit and the
// engine know: its page would go on drawing every frame and running its
// timers at full rate, and never hear that it is hidden. So its view is
// unmapped with it, and the engine tells the page it is hidden and throttles
// it as a browser does a background tab, as it does for a minimised window.
// Only X says so; a Wayland compositor stops a hidden window's frames itself.
// The X window of the view's toplevel; 0 if it has none (yet) or is not X's.
::Window toplevel_xid(GtkWidget* view) {
#if GTK_MAJOR_VERSION >= 4
  GdkSurface* surface = gtk_native_get_surface(gtk_widget_get_native(view));
  return surface && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
#else
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(view));
  return window && GDK_IS_X11_WINDOW(window) ? GDK_WINDOW_XID(window) : 0;
#endif
}

void follow_x_map_state(const XEvent& event, GtkWidget* view) {
  // Every X event comes through here (on GTK 4, the whole display's): the
  // type is all most of them are looked at for.
  const bool unmapped = event.type == UnmapNotify;
  if (!unmapped && event.type != MapNotify) return;
  const ::Window xid = toplevel_xid(view);
  if (xid && (unmapped ? event.xunmap.window : event.xmap.window) == xid) {
    gtk_widget_set_child_visible(view, !unmapped);
  }
}

#if GTK_MAJOR_VERSION >= 4
gboolean on_x_event(GdkX11Display*, gpointer event, gpointer view) {
  follow_x_map_state(*static_cast<XEvent*>(event), GTK_WIDGET(view));
  return FALSE;
}

void hide_page_while_withdrawn(GtkWindow* window, GtkWidget* view) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GDK_IS_X11_DISPLAY(display))
    g_signal_connect_object(display, "xevent", G_CALLBACK(on_x_event), view, GConnectFlags(0));
}
#else
GdkFilterReturn on_x_event(GdkXEvent* event, GdkEvent*, gpointer view) {
  follow_x_map_state(*static_cast<XEvent*>(event), GTK_WIDGET(view));
  return GDK_FILTER_CONTINUE;
}

// Once the window is realized: the filter is on its X window.
void hide_page_while_withdrawn(GtkWindow* window, GtkWidget* view) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  gdk_window_add_filter(gdk, on_x_event, view);
  g_signal_connect_object(view, "destroy", G_CALLBACK(+[](GtkWidget* page, gpointer toplevel) {
                            if (GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(toplevel))) {
                              gdk_window_remove_filter(w, on_x_event, page);
                            }
                          }),
                          window, GConnectFlags(0));
}
#endif

// Each signal after which the window's state may differ, by the window's
// label: the view may outlive its window.
struct Watch {
  std::weak_ptr<AppCore> core;
  std::string label;
  void operator()() const {
    const auto locked = core.lock();
    if (!locked) return;
    if (WindowEntry* e = find_window(*locked, label); e && e->remembered) note_state(*e);
  }
};

void watch_state(const std::shared_ptr<AppCore>& core, WindowEntry& entry) {
  const auto watch = [&](gpointer instance, const char* signal, GCallback handler) {
    g_signal_connect_data(
        instance, signal, handler, new Watch{core, entry.spec.label},
        [](gpointer data, GClosure*) { delete static_cast<Watch*>(data); }, GConnectFlags(0));
  };
  const auto with_detail = G_CALLBACK(+[](GObject*, gpointer, gpointer data) { (*static_cast<Watch*>(data))(); });
  for (const char* signal : gtk::SIZE_SIGNALS) watch(entry.window, signal, with_detail);
  watch(entry.view, "notify::zoom-level", with_detail);
  // On the screen at last: what the window became of what it was asked
  // for (fitted to a smaller work area, say).
  watch(entry.window, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) { (*static_cast<Watch*>(data))(); }));
}

}  // namespace

Result<Window> AppHandle::create_window(WindowSpec spec) const {
  if (!on_main_thread()) fatal("windows are created on the main thread");
  auto& core = *core_;
  if (find_window(core, spec.label)) return make_error("a window labelled \"" + spec.label + "\" exists");

  auto entry = std::make_unique<WindowEntry>();
  if (!spec.remember_as.empty()) {
    entry->remembered = recall(core.config.identifier, spec);
    spec = with_window_state(std::move(spec), entry->remembered->now);
  }
  entry->spec = std::move(spec);
  const WindowSpec& s = entry->spec;

  entry->window = gtk::new_window();
  gtk_window_set_title(entry->window, s.title.c_str());
  gtk_window_set_resizable(entry->window, s.resizable);
  place_window(entry->window, s);
  make_web_view(core_, *entry);
  if (entry->remembered) {
    // Maximised before it maps: the size it was placed at is the one it
    // returns to.
    if (entry->remembered->now.maximised) gtk_window_maximize(entry->window);
    webkit_web_view_set_zoom_level(entry->view, entry->remembered->now.zoom);
    watch_state(core_, *entry);
  }
  WindowEntry* raw = entry.get();

  struct DestroyContext {
    std::weak_ptr<AppCore> core;
    std::string label;
  };
  g_signal_connect_data(
      entry->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto& ctx = *static_cast<DestroyContext*>(data);
        auto core = ctx.core.lock();
        if (!core) return;
        // Every way the run ends closes its windows: this is the last word
        // of a remembered one.
        if (WindowEntry* entry = find_window(*core, ctx.label); entry && entry->remembered) {
          write_now(*entry->remembered);
        }
        core->remove_window(ctx.label);
        core->backend->windows.erase(ctx.label);
        if (core->no_windows() && core->backend->running) {
          core->dispatch(RunEvent{RunEvent::Kind::ExitRequested});
          backend::quit_loop(*core, 0);
        }
      }),
      new DestroyContext{core_, s.label}, [](gpointer data, GClosure*) { delete static_cast<DestroyContext*>(data); },
      GConnectFlags(0));

  // A web view moved to another parent once on screen stops repainting
  // parts of itself that other windows uncover, so the box a menu bar may
  // join later is there from the start.
  entry->box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  entry->overlay = GTK_OVERLAY(gtk_overlay_new());
  fill_window(*raw);
  install_app_menu(core, *raw);
  const std::string label = s.label;
  const std::string url = s.url;
  core.backend->windows.emplace(label, std::move(entry));
  core.add_window(label);
  // Loading first starts the web process while the window is still mapping.
  connect_early(raw->view, s.connect_early);
  webkit_web_view_load_uri(raw->view, url.c_str());
  gtk::show_new(raw->window);
  hide_page_while_withdrawn(raw->window, GTK_WIDGET(raw->view));
  return Window(core_, label);
}

void Window::show() const {
  on_window(core_, label_, [](WindowEntry& e) {
    gtk_widget_set_visible(GTK_WIDGET(e.window), TRUE);
    gtk_window_present_with_time(e.window, server_time(e.window));
  });
}

void Window::unminimise() const {
  on_window(core_, label_, [](WindowEntry& e) { gtk::unminimise(e.window); });
}

void Window::focus() const {
  on_window(core_, label_, [](WindowEntry& e) {
    // Presenting a hidden window would show it, so focus leaves hidden windows alone.
    if (!gtk_widget_get_visible(GTK_WIDGET(e.window))) return;
    gtk_window_present_with_time(e.window, server_time(e.window));
    gtk_widget_grab_focus(GTK_WIDGET(e.view));
  });
}

// Unlike the operations above, the getters read GTK state directly on the calling thread, so they
// belong on the main thread. A closed window gives an empty string.
std::string Window::title() const {
  auto* entry = find_window(*core_, label_);
  const char* title = entry ? gtk_window_get_title(entry->window) : nullptr;
  return title ? title : "";
}

Size Window::inner_size() const {
  auto* entry = find_window(*core_, label_);
  if (!entry) return {};
  return {gtk::width(GTK_WIDGET(entry->view)), gtk::height(GTK_WIDGET(entry->view))};
}

}  // namespace shell
