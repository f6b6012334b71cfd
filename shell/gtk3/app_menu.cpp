// Linux has no application menu bar to fill, so a window's commands are its
// own shortcuts (window_shortcuts()), plus the mouse's back and forward
// buttons and Ctrl+wheel for zoom. Clipboard, undo, select-all and every
// other editing key are left to the web view's own key bindings: binding
// them here would take the keys away from the page's editors.
#include "shell/app_menu.h"

#include <algorithm>

#include "shell/gtk/accelerator.h"
#include "shell/gtk/app_menu.h"
#include "shell/gtk/window_parts.h"

namespace shell {
namespace {

gboolean activate(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  const auto& binding = *static_cast<Binding*>(data);
  return perform_on(binding, binding.action);
}

// A page that answers slowly is not told of presses forgotten here; a
// handful covers what a person types while it is busy.
constexpr std::size_t SENT_KEYS_KEPT = 32;

// Input-method modules (fcitx's, IBus's) mark a press they have passed on in
// GDK's reserved state bits, and may do so on the event the view keeps and
// later hands back: only the modifiers say which press a copy is.
bool same_press(const WindowEntry::SentKey& sent, const GdkEventKey* event) {
  return sent.time == event->time && sent.keycode == event->hardware_keycode &&
         sent.state == (event->state & GDK_MODIFIER_MASK);
}

bool take_sent_key(WindowEntry& entry, const GdkEventKey* event) {
  auto& sent = entry.sent_keys;
  auto it = std::find_if(sent.begin(), sent.end(), [event](const auto& k) { return same_press(k, event); });
  if (it == sent.end()) return false;
  sent.erase(it);
  return true;
}

// The web view answers a key press in two passes: it sends the press to the
// page and, once the page has left it unhandled, hands GTK a copy that it
// expects back, to pass on to the window instead of to the page again. The
// copy goes wherever the focus is by then. A shortcut that moved the focus
// meanwhile (Ctrl+F with the page still busy with its Ctrl) sent the copy to
// the find bar, and the view, still waiting for it, took the next key it was
// given after the bar closed as that copy: the page never saw the key. So a
// copy whose view no longer has the focus is handed to the view itself.
void keep_key_answers(WindowEntry& entry) {
  g_signal_connect(entry.view, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                     auto& e = *static_cast<WindowEntry*>(data);
                     if (take_sent_key(e, event)) return FALSE;  // the copy, back where it belongs
                     e.sent_keys.push_back({event->time, event->hardware_keycode, event->state & GDK_MODIFIER_MASK});
                     if (e.sent_keys.size() > SENT_KEYS_KEPT) e.sent_keys.pop_front();
                     return FALSE;
                   }),
                   &entry);
  g_signal_connect(entry.window, "key-press-event",
                   G_CALLBACK(+[](GtkWidget* window, GdkEventKey* event, gpointer data) -> gboolean {
                     auto& e = *static_cast<WindowEntry*>(data);
                     auto* view = GTK_WIDGET(e.view);
                     if (gtk_window_get_focus(GTK_WINDOW(window)) == view) return FALSE;
                     const bool copy = std::any_of(e.sent_keys.begin(), e.sent_keys.end(),
                                                   [event](const auto& k) { return same_press(k, event); });
                     if (!copy) return FALSE;
                     // The window's shortcuts had this press on its first pass.
                     gtk_widget_event(view, reinterpret_cast<GdkEvent*>(event));
                     return TRUE;
                   }),
                   &entry);
}

}  // namespace

void install_app_menu(AppCore& core, WindowEntry& entry) {
  keep_key_answers(entry);
  GtkAccelGroup* group = gtk_accel_group_new();
  for (const auto& shortcut : window_shortcuts()) {
    const auto [key, mods] = to_gtk(shortcut.accelerator);
    if (!key) continue;
    guint bound = 0;
    if (gtk_accel_group_query(group, key, mods, &bound) && bound > 0) continue;
    GClosure* closure = g_cclosure_new(G_CALLBACK(activate), new_binding(core, entry, shortcut.action),
                                       [](gpointer data, GClosure*) { free_binding(data); });
    gtk_accel_group_connect(group, key, mods, GTK_ACCEL_VISIBLE, closure);
  }
  gtk_window_add_accel_group(entry.window, group);
  g_object_unref(group);

  // The mouse's back and forward buttons (8 and 9), and Ctrl+wheel for zoom.
  // Connected before the web view's own handlers, which would otherwise
  // take the events.
  g_signal_connect_data(
      entry.view, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
        return event->type == GDK_BUTTON_PRESS && perform_history_button(*static_cast<Binding*>(data), event->button);
      }),
      new_binding(core, entry, WindowAction::Back), [](gpointer data, GClosure*) { free_binding(data); },
      GConnectFlags(0));
  // The engine's GTK port binds no key to undo and redo in page editors
  // (GTK 3's text bindings have none), so Ctrl+Z did nothing in a textarea.
  // This runs after the page has seen the key and left it unhandled: an
  // editor with its own undo (one that prevents the default) keeps it.
  g_signal_connect_after(
      entry.view, "key-press-event", G_CALLBACK(+[](GtkWidget* view, GdkEventKey* event, gpointer) -> gboolean {
        const auto mods =
            GdkModifierType(event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK));
        const char* command = undo_key_command(event->keyval, mods);
        if (!command) return FALSE;
        webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), command);
        return TRUE;
      }),
      nullptr);
  g_signal_connect(entry.view, "scroll-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventScroll* event, gpointer data) -> gboolean {
                     if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
                     auto& e = *static_cast<WindowEntry*>(data);
                     if (event->direction == GDK_SCROLL_UP) {
                       zoom_page(e, +1);
                     } else if (event->direction == GDK_SCROLL_DOWN) {
                       zoom_page(e, -1);
                     } else if (event->direction == GDK_SCROLL_SMOOTH) {
                       double dy = 0;
                       gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), nullptr, &dy);
                       zoom_by_scroll(e, dy);
                     }
                     return TRUE;
                   }),
                   &entry);
}

}  // namespace shell
