// Linux has no application menu bar to fill, so a window's commands are its
// own shortcuts (window_shortcuts()), plus the mouse's back and forward
// buttons and Ctrl+wheel for zoom. Clipboard, undo, select-all and every
// other editing key are left to the web view's own key bindings: binding
// them here would take the keys away from the page's editors.
#include "shell/app_menu.h"

#include "shell/gtk/accelerator.h"
#include "shell/gtk/window_parts.h"
#include "shell/standard_items.h"
#include "shell/zoom.h"

namespace shell {
namespace {

struct Binding {
  std::weak_ptr<AppCore> core;
  std::string label;
  WindowAction action;
};

void zoom(WindowEntry& entry, int direction) {
  const double level = webkit_web_view_get_zoom_level(entry.view);
  webkit_web_view_set_zoom_level(entry.view, direction == 0 ? 1.0 : zoom_step(level, direction));
}

void perform(const std::shared_ptr<AppCore>& core, WindowEntry& entry, WindowAction action) {
  switch (action) {
    // The same commands as the standard menu items, done the one way.
    case WindowAction::Quit:
      perform_standard_item(*core, MenuRole::Quit, entry.spec.label);
      break;
    case WindowAction::CloseWindow:
      perform_standard_item(*core, MenuRole::CloseWindow, entry.spec.label);
      break;
    case WindowAction::ToggleFullScreen:
      perform_standard_item(*core, MenuRole::ToggleFullScreen, entry.spec.label);
      break;
    // History holds only pages the navigation hook let into the window, so
    // moving through it needs no new judgement.
    case WindowAction::Back:
      if (webkit_web_view_can_go_back(entry.view)) webkit_web_view_go_back(entry.view);
      break;
    case WindowAction::Forward:
      if (webkit_web_view_can_go_forward(entry.view)) webkit_web_view_go_forward(entry.view);
      break;
    case WindowAction::Reload:
      webkit_web_view_reload(entry.view);
      break;
    case WindowAction::ReloadBypassingCache:
      webkit_web_view_reload_bypass_cache(entry.view);
      break;
    case WindowAction::Find:
      open_find_bar(entry);
      break;
    case WindowAction::ZoomIn:
      zoom(entry, +1);
      break;
    case WindowAction::ZoomOut:
      zoom(entry, -1);
      break;
    case WindowAction::ZoomReset:
      zoom(entry, 0);
      break;
  }
}

gboolean activate(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto& binding = *static_cast<Binding*>(data);
  auto core = binding.core.lock();
  if (!core) return FALSE;
  WindowEntry* entry = find_window(*core, binding.label);
  if (!entry) return FALSE;
  perform(core, *entry, binding.action);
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
        perform(core, *e, event->button == 8 ? WindowAction::Back : WindowAction::Forward);
        return TRUE;
      }),
      binding, [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
  // The engine's GTK port binds no key to undo and redo in page editors
  // (GTK 3's text bindings have none), so Ctrl+Z did nothing in a textarea.
  // This runs after the page has seen the key and left it unhandled: an
  // editor with its own undo (one that prevents the default) keeps it.
  g_signal_connect_after(
      entry.view, "key-press-event", G_CALLBACK(+[](GtkWidget* view, GdkEventKey* event, gpointer) -> gboolean {
        const auto mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
        const guint key = gdk_keyval_to_lower(event->keyval);
        const char* command = nullptr;
        if (key == GDK_KEY_z && mods == GDK_CONTROL_MASK) command = WEBKIT_EDITING_COMMAND_UNDO;
        if ((key == GDK_KEY_z && mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) ||
            (key == GDK_KEY_y && mods == GDK_CONTROL_MASK)) {
          command = WEBKIT_EDITING_COMMAND_REDO;
        }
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
                       zoom(e, +1);
                     } else if (event->direction == GDK_SCROLL_DOWN) {
                       zoom(e, -1);
                     } else if (event->direction == GDK_SCROLL_SMOOTH) {
                       // A touchpad sends many small deltas: one step per notch's worth.
                       double dy = 0;
                       gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), nullptr, &dy);
                       e.zoom_scroll += dy;
                       while (e.zoom_scroll <= -1) {
                         zoom(e, +1);
                         e.zoom_scroll += 1;
                       }
                       while (e.zoom_scroll >= 1) {
                         zoom(e, -1);
                         e.zoom_scroll -= 1;
                       }
                     }
                     return TRUE;
                   }),
                   &entry);
}

}  // namespace shell
