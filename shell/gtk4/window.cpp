// The GTK 4 half of a window: the toplevel, what floats over its page,
// and what the window manager is asked to do with it. The web view inside
// is shell/webkitgtk/web_view.cpp's.
#include <gdk/x11/gdkx.h>

#include "shell/fatal.h"
#include "shell/gtk4/backend.h"
#include "shell/gtk4/window_parts.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {
namespace {

// The X server's time for a raise: a window manager that prevents focus
// stealing takes a raise without one as older than the user's last click.
std::uint32_t server_time(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface && GDK_IS_X11_SURFACE(surface)) return gdk_x11_get_server_time(surface);
  return GDK_CURRENT_TIME;
}

// The engine's context menu opens as its own popover over the view. As GTK
// 3's menus (and this backend's own, gio_menu.cpp) do, it opens with no item
// chosen, so the first Down chooses the first item; GTK 4 would otherwise
// focus the first item whenever the window had no focus to give back.
void focus_context_menu_itself(WebKitWebView* view) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* view = static_cast<GtkWidget*>(data);
        for (GtkWidget* child = gtk_widget_get_first_child(view); child; child = gtk_widget_get_next_sibling(child)) {
          if (GTK_IS_POPOVER_MENU(child) && gtk_widget_get_visible(child)) {
            gtk_widget_set_focusable(child, TRUE);
            gtk_widget_grab_focus(child);
          }
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

}  // namespace

Result<Window> AppHandle::create_window(WindowSpec spec) const {
  if (!on_main_thread()) fatal("windows are created on the main thread");
  auto& core = *core_;
  if (find_window(core, spec.label)) return make_error("a window labelled \"" + spec.label + "\" exists");

  auto entry = std::make_unique<WindowEntry>();
  entry->spec = std::move(spec);
  const WindowSpec& s = entry->spec;

  GtkWidget* window = gtk_window_new();
  entry->window = GTK_WINDOW(window);
  gtk_window_set_title(entry->window, s.title.c_str());
  gtk_window_set_resizable(entry->window, s.resizable);
  place_window(entry->window, s);

  GtkWidget* view = GTK_WIDGET(make_web_view(core_, *entry));
  WindowEntry* raw = entry.get();
  // After every other handler: the menu the engine shows is the one left.
  g_signal_connect_after(view, "context-menu",
                         G_CALLBACK(+[](WebKitWebView* v, WebKitContextMenu*, WebKitHitTestResult*, gpointer) {
                           focus_context_menu_itself(v);
                           return FALSE;
                         }),
                         nullptr);

  struct DestroyContext {
    std::weak_ptr<AppCore> core;
    std::string label;
  };
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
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

  // A web view moved to another parent once on screen repaints badly, so
  // the box a menu bar may join later is there from the start.
  entry->box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // The find bar takes a row of its own above the page (below the menu bar,
  // which goes first), as in GNOME's own apps, so that nothing of the page
  // (its header, the update banner, the matches the bar counts) is hidden
  // under it; closed, it takes no room. The downloads float over the page's
  // foot.
  if (GtkWidget* find_bar = make_find_bar(*raw)) gtk_box_append(entry->box, find_bar);
  entry->overlay = GTK_OVERLAY(gtk_overlay_new());
  gtk_widget_set_vexpand(GTK_WIDGET(entry->overlay), TRUE);
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  gtk_overlay_set_child(entry->overlay, view);
  // The window's own first paint lies over the page until the page has drawn.
  if (GtkWidget* first_paint = make_first_paint(*raw)) {
    gtk_overlay_add_overlay(entry->overlay, first_paint);
    gtk_widget_set_can_target(first_paint, FALSE);
  }
  if (GtkWidget* downloads = make_download_bar(*raw)) gtk_overlay_add_overlay(entry->overlay, downloads);
  gtk_box_append(entry->box, GTK_WIDGET(entry->overlay));
  gtk_window_set_child(entry->window, GTK_WIDGET(entry->box));
  install_app_menu(core, *raw);
  const std::string label = s.label;
  const std::string url = s.url;
  core.backend->windows.emplace(label, std::move(entry));
  core.add_window(label);
  // Loading first starts the web process while the window is still mapping.
  webkit_web_view_load_uri(raw->view, url.c_str());
  gtk_window_present(raw->window);
  return Window(core_, label);
}

void Window::show() const {
  on_window(core_, label_, [](WindowEntry& e) {
    gtk_widget_set_visible(GTK_WIDGET(e.window), TRUE);
    gtk_window_present_with_time(e.window, server_time(e.window));
  });
}

void Window::unminimise() const {
  on_window(core_, label_, [](WindowEntry& e) { gtk_window_unminimize(e.window); });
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
  return {gtk_widget_get_width(GTK_WIDGET(entry->view)), gtk_widget_get_height(GTK_WIDGET(entry->view))};
}

}  // namespace shell
