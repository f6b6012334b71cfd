// What a modal dialog over one of our windows (the print dialog, the file
// chooser) leaves to the user: quitting. While the dialog holds the input,
// GTK sends our window's keys to the dialog, which knows no quit shortcut,
// and drops the window manager's request to close our window for good. Both
// are seen here, in GDK's event handler, before GTK's own.
#include "shell/gtk/accelerator.h"
#include "shell/gtk3/backend.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {
namespace {

// The application whose windows these are: one at a time, the last built.
std::weak_ptr<AppCore>& current_app() {
  static std::weak_ptr<AppCore> app;
  return app;
}

// Our window that `widget` is in, or that the dialog it is in belongs to.
WindowEntry* window_under(AppCore& core, GtkWidget* widget) {
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  for (GtkWindow* w = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr; w; w = gtk_window_get_transient_for(w)) {
    for (const auto& [label, entry] : core.backend->windows) {
      if (entry->window == w) return entry.get();
    }
  }
  return nullptr;
}

// Another window than `window` holds the input of its group: GTK gives that
// one every key and drops a close of `window`.
bool held_by_another(GtkWindow* window) {
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window));
  return grab && gtk_widget_get_toplevel(grab) != GTK_WIDGET(window);
}

void on_event(GdkEvent* event, gpointer) {
  const auto app = current_app().lock();
  if (!app || !app->backend->running) return gtk_main_do_event(event);
  GtkWidget* widget = gtk_get_event_widget(event);
  if (event->type == GDK_KEY_PRESS &&
      is_shortcut_for(WindowAction::Quit, event->key.keyval, GdkModifierType(event->key.state))) {
    WindowEntry* entry = window_under(*app, widget);
    if (entry && (gtk_widget_get_toplevel(widget) != GTK_WIDGET(entry->window) || held_by_another(entry->window))) {
      return perform_window_action(*app, *entry, WindowAction::Quit);
    }
  }
  if (event->type == GDK_DELETE && GTK_IS_WINDOW(widget) && held_by_another(GTK_WINDOW(widget))) {
    WindowEntry* entry = window_under(*app, widget);
    if (entry && entry->window == GTK_WINDOW(widget)) {
      // As GTK closes a window with no dialog over it.
      g_object_ref(widget);
      if (!gtk_widget_event(widget, event)) gtk_widget_destroy(widget);
      g_object_unref(widget);
      return;
    }
  }
  gtk_main_do_event(event);
}

}  // namespace

void keep_quit_over_dialogs(AppCore& core) {
  current_app() = core.shared_from_this();
  gdk_event_handler_set(on_event, nullptr, nullptr);
}

}  // namespace shell
