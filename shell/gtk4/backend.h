// Internal to the GTK 4 backend: what its files share.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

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
  // The window's child: a vertical box whose last child is the overlay
  // holding the view; a menu bar a page gives the window goes first.
  GtkBox* box = nullptr;
  GtkOverlay* overlay = nullptr;
  WindowSpec spec;
  double zoom_scroll = 0;  // Ctrl+touchpad scrolling not yet a whole zoom step
};

struct BackendState : MainLoopState {
  // WebKitGTK 6.0 keeps the site's stores in a network session beside the
  // web context, which it no longer holds.
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitNetworkSession> session;
  std::map<std::string, std::unique_ptr<WindowEntry>> windows;  // main thread only
};

WindowEntry* find_window(AppCore& core, const std::string& label);
// Sets the window's size, minimum and position from its WindowSpec, fitted to the
// work area of the monitor it opens on.
void place_window(GtkWindow* window, const WindowSpec& spec);
void install_app_menu(AppCore& core, WindowEntry& entry);
// Keeps the quit shortcut and closing a window working while a modal
// dialog holds a window's input (modal_input.cpp). Once per application.
void keep_quit_over_dialogs(AppCore& core);

}  // namespace shell
