// What a window's own keys and mouse buttons do (shell/app_menu.h), and the
// page's part of the standard items: the engine's history, reload, zoom and
// editing commands, called the same way from either toolkit.
#include <utility>

#include "shell/app_menu.h"
#include "shell/standard_items.h"
#include "shell/webkitgtk/web_view.h"
#include "shell/zoom.h"

namespace shell {

void zoom_page(WindowEntry& entry, int direction) {
  const double level = webkit_web_view_get_zoom_level(entry.view);
  webkit_web_view_set_zoom_level(entry.view, direction == 0 ? 1.0 : zoom_step(level, direction));
}

void zoom_by_scroll(WindowEntry& entry, double delta) {
  // A touchpad sends many small deltas: one step per notch's worth.
  for (int steps = zoom_steps(entry.zoom_scroll, delta); steps != 0; steps += steps > 0 ? -1 : 1) {
    zoom_page(entry, steps > 0 ? +1 : -1);
  }
}

void print_page(WindowEntry& entry) {
  // The same dialog the page's own print() opens, over this window. It runs
  // until answered; a print it starts holds the operation itself.
  GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(entry.view));
  webkit_print_operation_run_dialog(operation.get(), entry.window);
}

void perform_window_action(AppCore& core, WindowEntry& entry, WindowAction action) {
  switch (action) {
    // The same commands as the standard menu items, done the one way.
    case WindowAction::Quit:
      return perform_standard_item(core, MenuRole::Quit, entry.spec.label);
    case WindowAction::CloseWindow:
      return perform_standard_item(core, MenuRole::CloseWindow, entry.spec.label);
    case WindowAction::ToggleFullScreen:
      return perform_standard_item(core, MenuRole::ToggleFullScreen, entry.spec.label);
    // History holds only pages the navigation hook let into the window, so
    // moving through it needs no new judgement.
    case WindowAction::Back:
      if (webkit_web_view_can_go_back(entry.view)) webkit_web_view_go_back(entry.view);
      return;
    case WindowAction::Forward:
      if (webkit_web_view_can_go_forward(entry.view)) webkit_web_view_go_forward(entry.view);
      return;
    case WindowAction::Reload:
      return webkit_web_view_reload(entry.view);
    case WindowAction::ReloadBypassingCache:
      return webkit_web_view_reload_bypass_cache(entry.view);
    case WindowAction::Find:
      return open_find_bar(entry);
    case WindowAction::ZoomIn:
      return zoom_page(entry, +1);
    case WindowAction::ZoomOut:
      return zoom_page(entry, -1);
    case WindowAction::ZoomReset:
      return zoom_page(entry, 0);
    case WindowAction::Print:
      return print_page(entry);
  }
}

const char* editing_command(MenuRole role) {
  static const std::pair<MenuRole, const char*> COMMANDS[] = {
      {MenuRole::Copy, WEBKIT_EDITING_COMMAND_COPY},   {MenuRole::Cut, WEBKIT_EDITING_COMMAND_CUT},
      {MenuRole::Paste, WEBKIT_EDITING_COMMAND_PASTE}, {MenuRole::SelectAll, WEBKIT_EDITING_COMMAND_SELECT_ALL},
      {MenuRole::Undo, WEBKIT_EDITING_COMMAND_UNDO},   {MenuRole::Redo, WEBKIT_EDITING_COMMAND_REDO},
  };
  for (const auto& [r, command] : COMMANDS) {
    if (r == role) return command;
  }
  return nullptr;
}

const char* undo_key_command(guint keyval, GdkModifierType modifiers) {
  const guint key = gdk_keyval_to_lower(keyval);
  if (key == GDK_KEY_z && modifiers == GDK_CONTROL_MASK) return WEBKIT_EDITING_COMMAND_UNDO;
  if ((key == GDK_KEY_z && modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) ||
      (key == GDK_KEY_y && modifiers == GDK_CONTROL_MASK)) {
    return WEBKIT_EDITING_COMMAND_REDO;
  }
  return nullptr;
}

}  // namespace shell
