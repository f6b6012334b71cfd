// The GTK 3 half of a window: the toplevel, what floats over its page,
// and what the window manager is asked to do with it. The web view inside
// is shell/webkitgtk/web_view.cpp's.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "shell/fatal.h"
#include "shell/gtk3/backend.h"
#include "shell/gtk3/page_menus.h"
#include "shell/gtk3/window_parts.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {
namespace {

std::uint32_t server_time(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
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

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  entry->window = GTK_WINDOW(window);
  gtk_window_set_title(entry->window, s.title.c_str());
  gtk_window_set_resizable(entry->window, s.resizable);
  place_window(entry->window, s);

  if (core.config.global_page_api) bridge::prepare_menu_bar_room(entry->window);
  GtkWidget* view = GTK_WIDGET(make_web_view(core_, *entry));
  WindowEntry* raw = entry.get();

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

  // The find bar takes a row of its own above the page, as in GNOME's own
  // apps, so that nothing of the page (its header, the update banner, the
  // matches the bar counts) is hidden under it; closed, it takes no room.
  // The downloads float over the page's foot.
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), make_find_bar(*raw), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), view, TRUE, TRUE, 0);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), column);
  // The window's own first paint lies over the page until the page has drawn.
  if (GtkWidget* first_paint = make_first_paint(*raw)) {
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), first_paint);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), first_paint, TRUE);
  }
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), make_download_bar(*raw));
  gtk_container_add(GTK_CONTAINER(window), overlay);
  install_app_menu(core, *raw);
  const std::string label = s.label;
  const std::string url = s.url;
  core.backend->windows.emplace(label, std::move(entry));
  core.add_window(label);
  // Loading first starts the web process while the window is still mapping.
  webkit_web_view_load_uri(raw->view, url.c_str());
  gtk_widget_show_all(window);
  return Window(core_, label);
}

void Window::show() const {
  on_window(core_, label_, [](WindowEntry& e) {
    gtk_widget_show(GTK_WIDGET(e.window));
    gtk_window_present_with_time(e.window, server_time(e.window));
  });
}

void Window::unminimise() const {
  on_window(core_, label_, [](WindowEntry& e) { gtk_window_deiconify(e.window); });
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
  return {gtk_widget_get_allocated_width(GTK_WIDGET(entry->view)),
          gtk_widget_get_allocated_height(GTK_WIDGET(entry->view))};
}

}  // namespace shell
