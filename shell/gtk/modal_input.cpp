/*
 * Remembers one application and traces a dialog back to the window it belongs to.
 */
#include "shell/gtk/modal_input.h"

#include "shell/gtk/backend.h"

namespace shell {
namespace {

// Weak, so remembering the application does not keep it alive.
std::weak_ptr<AppCore>& current_app() {
  static std::weak_ptr<AppCore> app;
  return app;
}

}  // namespace

std::shared_ptr<AppCore> dialogs_app() { return current_app().lock(); }

WindowEntry* window_under(AppCore& core, GtkWindow* window) {
  // A dialog over another dialog climbs two steps to our window.
  for (GtkWindow* w = window; w; w = gtk_window_get_transient_for(w)) {
    for (const auto& [label, entry] : core.backend->windows) {
      if (entry->window == w) return entry.get();
    }
  }
  return nullptr;
}

void keep_quit_over_dialogs(AppCore& core) {
  current_app() = core.shared_from_this();
  watch_events_before_gtk();
}

}  // namespace shell
