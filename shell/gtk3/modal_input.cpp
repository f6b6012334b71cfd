// GTK 3's half of keeping quitting over a modal dialog (shell/gtk/modal_input.h):
// both the quit shortcut and the window manager's close are seen in GDK's
// event handler, before GTK's own.
#include "shell/gtk/modal_input.h"

#include "shell/gtk/accelerator.h"
#include "shell/gtk/backend.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {
namespace {

// Our window that `widget` is in, or that the dialog it is in belongs to.
WindowEntry* window_of_widget(AppCore& core, GtkWidget* widget) {
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  return GTK_IS_WINDOW(top) ? window_under(core, GTK_WINDOW(top)) : nullptr;
}

// Another window than `window` holds the input of its group: GTK gives that
// one every key and drops a close of `window`.
bool held_by_another(GtkWindow* window) {
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window));
  return grab && gtk_widget_get_toplevel(grab) != GTK_WIDGET(window);
}

void on_event(GdkEvent* event, gpointer) {
  const auto app = dialogs_app();
  if (!app || !app->backend->running) return gtk_main_do_event(event);
  GtkWidget* widget = gtk_get_event_widget(event);
  if (event->type == GDK_KEY_PRESS &&
      is_shortcut_for(WindowAction::Quit, event->key.keyval, GdkModifierType(event->key.state))) {
    WindowEntry* entry = window_of_widget(*app, widget);
    if (entry && (gtk_widget_get_toplevel(widget) != GTK_WIDGET(entry->window) || held_by_another(entry->window))) {
      return perform_window_action(*app, *entry, WindowAction::Quit);
    }
  }
  if (event->type == GDK_DELETE && GTK_IS_WINDOW(widget) && held_by_another(GTK_WINDOW(widget))) {
    WindowEntry* entry = window_of_widget(*app, widget);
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

void watch_events_before_gtk() { gdk_event_handler_set(on_event, nullptr, nullptr); }

}  // namespace shell
