/*
 * Lets input callbacks reach a window by its label and a weak reference to the application, looked
 * up at each use, so a late callback finds nothing instead of a dangling pointer.
 */
#include "shell/gtk/app_menu.h"

#include "shell/app_menu.h"
#include "shell/gtk/backend.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {

Binding* new_binding(AppCore& core, const WindowEntry& entry, WindowAction action) {
  return new Binding{core.shared_from_this(), entry.spec.label, action};
}

void free_binding(gpointer binding) { delete static_cast<Binding*>(binding); }

bool perform_on(const Binding& binding, WindowAction action) {
  // The lock keeps the application alive until the action has returned.
  const auto core = binding.core.lock();
  WindowEntry* entry = core ? find_window(*core, binding.label) : nullptr;
  if (!entry) return false;
  perform_window_action(*core, *entry, action);
  return true;
}

bool perform_history_button(const Binding& binding, guint button) {
  if (button != 8 && button != 9) return false;
  return perform_on(binding, button == 8 ? WindowAction::Back : WindowAction::Forward);
}

}  // namespace shell
