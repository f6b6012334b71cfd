// Linux has no application menu bar to fill, so the default menu's items are
// bound as shortcuts on every window. Clipboard, undo and select-all are left
// to the web view's own key bindings: binding them here would take the keys
// away from the page's editors.
#include "shell/app_menu.h"
#include "shell/gtk/backend.h"

namespace shell {
namespace {

struct Binding {
  std::weak_ptr<AppCore> core;
  std::string label;
  MenuRole role;
};

gboolean activate(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto& binding = *static_cast<Binding*>(data);
  auto core = binding.core.lock();
  if (!core) return FALSE;
  WindowEntry* entry = find_window(*core, binding.label);
  if (!entry) return FALSE;
  switch (binding.role) {
    case MenuRole::Quit:
      AppHandle(core).exit(0);
      return TRUE;
    case MenuRole::CloseWindow:
      gtk_window_close(entry->window);
      return TRUE;
    case MenuRole::Hide:
    case MenuRole::Minimize:
      gtk_window_iconify(entry->window);
      return TRUE;
    case MenuRole::ToggleFullScreen:
      if (entry->fullscreen) {
        gtk_window_unfullscreen(entry->window);
      } else {
        gtk_window_fullscreen(entry->window);
      }
      return TRUE;
    case MenuRole::Zoom:
      if (gtk_window_is_maximized(entry->window)) {
        gtk_window_unmaximize(entry->window);
      } else {
        gtk_window_maximize(entry->window);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

bool bound_here(MenuRole role) {
  switch (role) {
    case MenuRole::Quit:
    case MenuRole::CloseWindow:
    case MenuRole::Hide:
    case MenuRole::Minimize:
    case MenuRole::ToggleFullScreen:
    case MenuRole::Zoom:
      return true;
    default:
      return false;
  }
}

}  // namespace

void install_app_menu(AppCore& core, WindowEntry& entry) {
  GtkAccelGroup* group = gtk_accel_group_new();
  for (const auto& section : default_app_menu(core.config.package.product_name)) {
    for (const auto& item : section.entries) {
      if (item.shortcut.empty() || !bound_here(item.role)) continue;
      guint key = 0;
      GdkModifierType mods{};
      gtk_accelerator_parse(item.shortcut.c_str(), &key, &mods);
      if (!key) continue;
      GClosure* closure = g_cclosure_new(
          G_CALLBACK(activate), new Binding{core.shared_from_this(), entry.spec.label, item.role},
          [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); });
      // The same shortcut may stand in two menus (Close Window); bind it once.
      guint bound = 0;
      if (gtk_accel_group_query(group, key, mods, &bound) && bound > 0) {
        g_closure_sink(g_closure_ref(closure));
        g_closure_unref(closure);
        continue;
      }
      gtk_accel_group_connect(group, key, mods, GTK_ACCEL_VISIBLE, closure);
    }
  }
  gtk_window_add_accel_group(entry.window, group);
  g_object_unref(group);
}

}  // namespace shell
