// Internal to the GTK toolkits: a window's own commands bound to its keys
// and buttons (shell/app_menu.h), the part both share; each toolkit's
// app_menu.cpp binds them in its own terms.
#pragma once

#include <glib.h>

#include <memory>
#include <string>

namespace shell {

class AppCore;
struct WindowEntry;
enum class WindowAction;

// One binding of a window's action, which outlives neither the application
// nor the window.
struct Binding {
  std::weak_ptr<AppCore> core;
  std::string label;
  WindowAction action;
};

Binding* new_binding(AppCore& core, const WindowEntry& entry, WindowAction action);
void free_binding(gpointer binding);

// Performs `action` on the binding's window; false once it or the
// application has gone.
bool perform_on(const Binding& binding, WindowAction action);
// The mouse's back and forward buttons (8 and 9) go back and forward in the
// binding's window; false for any other button.
bool perform_history_button(const Binding& binding, guint button);

}  // namespace shell
