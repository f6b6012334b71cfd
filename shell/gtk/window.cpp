// A window in either GTK: the toplevel, the parts around its page, and what
// the window manager is asked to do with it. The web view inside is
// shell/webkitgtk/web_view.cpp's; each toolkit's windows.cpp lays the parts
// out (fill_window).
#include <gtk/gtk.h>

#if GTK_MAJOR_VERSION >= 4
#include <gdk/x11/gdkx.h>
#else
#include <gdk/gdkx.h>
#endif

#include "shell/fatal.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/window_parts.h"
#include "shell/webkitgtk/web_view.h"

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

}  // namespace

Result<Window> AppHandle::create_window(WindowSpec spec) const {
  if (!on_main_thread()) fatal("windows are created on the main thread");
  auto& core = *core_;
  if (find_window(core, spec.label)) return make_error("a window labelled \"" + spec.label + "\" exists");

  auto entry = std::make_unique<WindowEntry>();
  entry->spec = std::move(spec);
  const WindowSpec& s = entry->spec;

  entry->window = gtk::new_window();
  gtk_window_set_title(entry->window, s.title.c_str());
  gtk_window_set_resizable(entry->window, s.resizable);
  place_window(entry->window, s);
  make_web_view(core_, *entry);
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
  webkit_web_view_load_uri(raw->view, url.c_str());
  gtk::show_new(raw->window);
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
    if (!gtk_widget_get_visible(GTK_WIDGET(e.window))) return;
    gtk_window_present_with_time(e.window, server_time(e.window));
    gtk_widget_grab_focus(GTK_WIDGET(e.view));
  });
}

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
