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
  WindowSpec spec;
  bool fullscreen = false;
};

struct BackendState : MainLoopState {
  // WebKitGTK 6.0 keeps the site's stores in a network session beside the
  // web context, which it no longer holds.
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitNetworkSession> session;
  std::map<std::string, std::unique_ptr<WindowEntry>> windows;  // main thread only
};

WindowEntry* find_window(AppCore& core, const std::string& label);

}  // namespace shell
