// Internal to the GTK backend: what its files share.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "shell/app_core.h"
#include "shell/linux/gobject_ptr.h"
#include "shell/linux/main_loop.h"
#include "shell/local_content.h"

namespace shell {

struct WindowEntry {
  GtkWindow* window = nullptr;  // owned by GTK's toplevel list
  WebKitWebView* view = nullptr;
  WindowSpec spec;
  double zoom_scroll = 0;  // Ctrl+touchpad scrolling not yet a whole zoom step
  // Key presses the view has sent to its page and may hand back, unhandled
  // (app_menu.cpp); the oldest are forgotten.
  struct SentKey {
    guint32 time;
    guint16 keycode;
    guint state;
  };
  std::deque<SentKey> sent_keys;
};

struct BackendState : MainLoopState {
  GObjectPtr<WebKitWebContext> context;
  std::map<std::string, std::unique_ptr<WindowEntry>> windows;  // main thread only
};

// Sets the window's size, minimum and position from its WindowSpec, fitted to the
// work area of the monitor it opens on.
WindowEntry* find_window(AppCore& core, const std::string& label);
void place_window(GtkWindow* window, const WindowSpec& spec);
void install_app_menu(AppCore& core, WindowEntry& entry);
// Keeps the quit shortcut and closing a window working while a modal
// dialog holds a window's input (modal_input.cpp). Once per application.
void keep_quit_over_dialogs(AppCore& core);

}  // namespace shell
