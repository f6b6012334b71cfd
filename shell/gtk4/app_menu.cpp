// Linux has no application menu bar to fill, so a window's commands are its
// own shortcuts (window_shortcuts()), plus the mouse's back and forward
// buttons and Ctrl+wheel for zoom. Clipboard, undo, select-all and every
// other editing key are left to the web view's own key bindings: binding
// them here would take the keys away from the page's editors.
#include "shell/app_menu.h"

#include <set>
#include <utility>

#include "shell/gtk/accelerator.h"
#include "shell/gtk/app_menu.h"
#include "shell/gtk/window_parts.h"

namespace shell {
namespace {

gboolean activate(GtkWidget*, GVariant*, gpointer data) {
  const auto& binding = *static_cast<Binding*>(data);
  return perform_on(binding, binding.action);
}

}  // namespace

void install_app_menu(AppCore& core, WindowEntry& entry) {
  // In the capture phase, as GTK 3's window accelerators: the window's keys
  // are its own before the page sees them.
  GtkEventController* shortcuts = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_CAPTURE);
  std::set<std::pair<guint, unsigned>> bound;
  for (const auto& shortcut : window_shortcuts()) {
    const auto [key, mods] = to_gtk(shortcut.accelerator);
    if (!key || !bound.insert({key, mods}).second) continue;
    GtkShortcutAction* action =
        gtk_callback_action_new(activate, new_binding(core, entry, shortcut.action), free_binding);
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                         gtk_shortcut_new(gtk_keyval_trigger_new(key, mods), action));
  }
  gtk_widget_add_controller(GTK_WIDGET(entry.window), shortcuts);

  // The mouse's back and forward buttons (8 and 9), before the web view's
  // own handlers, which would otherwise take the events.
  GtkEventController* buttons = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(buttons, GTK_PHASE_CAPTURE);
  g_signal_connect_data(
      buttons, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) -> gboolean {
        return gdk_event_get_event_type(event) == GDK_BUTTON_PRESS &&
               perform_history_button(*static_cast<Binding*>(data), gdk_button_event_get_button(event));
      }),
      new_binding(core, entry, WindowAction::Back), [](gpointer data, GClosure*) { free_binding(data); },
      GConnectFlags(0));
  gtk_widget_add_controller(GTK_WIDGET(entry.view), buttons);

  // The engine binds no key to undo and redo in page editors. It answers
  // each key at once and, once the page has left one unhandled, delivers it
  // again for its parents to hear: this one hears it then, so an editor
  // with its own undo (one that prevents the default) keeps the key.
  GtkEventController* undo = gtk_event_controller_key_new();
  g_signal_connect(
      undo, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer view) -> gboolean {
        // Keys the find bar or the downloads left are not the page's.
        if (!gtk_widget_has_focus(GTK_WIDGET(view))) return FALSE;
        const auto mods = GdkModifierType(state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK));
        const char* command = undo_key_command(keyval, mods);
        if (!command) return FALSE;
        webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), command);
        return TRUE;
      }),
      entry.view);
  gtk_widget_add_controller(GTK_WIDGET(entry.overlay), undo);

  // Ctrl+wheel and Ctrl+touchpad scrolling zoom, before the page scrolls.
  GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
  g_signal_connect(scroll, "scroll",
                   G_CALLBACK(+[](GtkEventControllerScroll* controller, double, double dy, gpointer data) -> gboolean {
                     const auto state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
                     if (!(state & GDK_CONTROL_MASK)) return FALSE;
                     // A touchpad's deltas come in pixels where the
                     // compositor gives them so; GTK 3 took ten of them for
                     // a wheel's notch.
                     const bool pixels = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE;
                     zoom_by_scroll(*static_cast<WindowEntry*>(data), pixels ? dy / 10 : dy);
                     return TRUE;
                   }),
                   &entry);
  gtk_widget_add_controller(GTK_WIDGET(entry.view), scroll);
}

}  // namespace shell
