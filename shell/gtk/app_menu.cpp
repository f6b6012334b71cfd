// Linux has no application menu bar to fill, so a window's commands are its
// own shortcuts (window_shortcuts()), plus the mouse's back and forward
// buttons and Ctrl+wheel for zoom. Clipboard, undo, select-all and every
// other editing key are left to the web view's own key bindings: binding
// them here would take the keys away from the page's editors.
#include "shell/app_menu.h"

#include "shell/gdk/accelerator.h"
#include "shell/gtk/window_parts.h"

namespace shell {
namespace {

struct Binding {
  std::weak_ptr<AppCore> core;
  std::string label;
  WindowAction action;
};

gboolean activate(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto& binding = *static_cast<Binding*>(data);
  auto core = binding.core.lock();
  if (!core) return FALSE;
  WindowEntry* entry = find_window(*core, binding.label);
  if (!entry) return FALSE;
  perform_window_action(*core, *entry, binding.action);
  return TRUE;
}

}  // namespace

void install_app_menu(AppCore& core, WindowEntry& entry) {
  GtkAccelGroup* group = gtk_accel_group_new();
  for (const auto& shortcut : window_shortcuts()) {
    const auto [key, mods] = to_gtk(shortcut.accelerator);
    if (!key) continue;
    guint bound = 0;
    if (gtk_accel_group_query(group, key, mods, &bound) && bound > 0) continue;
    GClosure* closure =
        g_cclosure_new(G_CALLBACK(activate), new Binding{core.shared_from_this(), entry.spec.label, shortcut.action},
                       [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); });
    gtk_accel_group_connect(group, key, mods, GTK_ACCEL_VISIBLE, closure);
  }
  gtk_window_add_accel_group(entry.window, group);
  g_object_unref(group);

  // The mouse's back and forward buttons (8 and 9), and Ctrl+wheel for zoom.
  // Connected before the web view's own handlers, which would otherwise
  // take the events.
  auto* binding = new Binding{core.shared_from_this(), entry.spec.label, WindowAction::Back};
  g_signal_connect_data(
      entry.view, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
        if (event->type != GDK_BUTTON_PRESS || (event->button != 8 && event->button != 9)) return FALSE;
        auto& b = *static_cast<Binding*>(data);
        auto core = b.core.lock();
        WindowEntry* e = core ? find_window(*core, b.label) : nullptr;
        if (!e) return FALSE;
        perform_window_action(*core, *e, event->button == 8 ? WindowAction::Back : WindowAction::Forward);
        return TRUE;
      }),
      binding, [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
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
