// GTK 4's half of keeping quitting over a modal dialog (shell/gtk/modal_input.h):
// both the quit shortcut and the window manager's close are seen by a hook
// on every surface's events, which runs before GTK's own handler and
// changes nothing for it.
#include "shell/gtk/modal_input.h"

#include "shell/gtk/accelerator.h"
#include "shell/gtk/backend.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {
namespace {

// A modal window over `window` is showing: GTK gives it every key and
// drops a close of `window`.
bool modal_over(GtkWindow* window) {
  GListModel* toplevels = gtk_window_get_toplevels();
  bool found = false;
  for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n && !found; ++i) {
    auto* other = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    if (other != window && gtk_window_get_modal(other) && gtk_widget_get_visible(GTK_WIDGET(other))) {
      for (GtkWindow* w = gtk_window_get_transient_for(other); w && !found; w = gtk_window_get_transient_for(w)) {
        found = w == window;
      }
    }
    g_object_unref(other);
  }
  return found;
}

struct Closing {
  std::weak_ptr<AppCore> app;
  std::string label;
};

gboolean on_surface_event(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  const auto app = dialogs_app();
  if (!app || !app->backend->running || count < 2) return TRUE;
  auto* surface = GDK_SURFACE(g_value_get_object(&values[0]));
  auto* event = static_cast<GdkEvent*>(g_value_peek_pointer(&values[1]));
  GtkNative* native = surface ? gtk_native_get_for_surface(surface) : nullptr;
  if (!event || !native || !GTK_IS_WINDOW(native)) return TRUE;
  GtkWindow* window = GTK_WINDOW(native);
  WindowEntry* entry = window_under(*app, window);
  if (!entry) return TRUE;

  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_KEY_PRESS &&
      is_shortcut_for(WindowAction::Quit, gdk_key_event_get_keyval(event), gdk_event_get_modifier_state(event)) &&
      (window != entry->window || modal_over(entry->window))) {
    perform_window_action(*app, *entry, WindowAction::Quit);
  } else if (type == GDK_DELETE && window == entry->window && modal_over(window)) {
    // Once GTK has dropped it, as GTK closes a window with no dialog over it.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          auto& closing = *static_cast<Closing*>(data);
          const auto app = closing.app.lock();
          if (WindowEntry* entry = app ? find_window(*app, closing.label) : nullptr) gtk_window_close(entry->window);
          return G_SOURCE_REMOVE;
        },
        new Closing{app, entry->spec.label}, [](gpointer data) { delete static_cast<Closing*>(data); });
  }
  return TRUE;
}

}  // namespace

void watch_events_before_gtk() {
  static const gulong hook =
      g_signal_add_emission_hook(g_signal_lookup("event", GDK_TYPE_SURFACE), 0, on_surface_event, nullptr, nullptr);
  (void)hook;
}

}  // namespace shell
