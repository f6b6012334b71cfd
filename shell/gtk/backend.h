// Internal to the GTK toolkits: what their files share, whichever GTK they
// are compiled against. Each toolkit folder's <backend.h> is this file, for
// the WebKit half (shell/webkitgtk/), and its <webkit.h> picks the WebKitGTK
// that goes with its GTK.
#pragma once

#include <gtk/gtk.h>
#include <webkit.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/app_core.h"
#include "shell/linux/gobject_ptr.h"
#include "shell/linux/main_loop.h"
#include "shell/local_content.h"
#include "shell/window_state.h"

namespace shell {

struct WindowEntry {
  GtkWindow* window = nullptr;  // owned by GTK's toplevel list
  WebKitWebView* view = nullptr;
  // The window's child: a vertical box whose last child holds the page in an
  // overlay; a menu bar a page gives the window goes first.
  GtkBox* box = nullptr;
  GtkOverlay* overlay = nullptr;
  WindowSpec spec;
  double zoom_scroll = 0;  // Ctrl+touchpad scrolling not yet a whole zoom step
  // What a window whose WindowSpec names it remember_as keeps between runs
  // (window.cpp); none for the others.
  struct Remembered {
    std::string identifier, file;       // the file in the application's state folder
    WindowState now;                    // as the window is
    std::optional<WindowState> stored;  // what the file holds, if it holds a state
    guint write_soon = 0;               // the write that waits for the changes to stop
    bool write_failed = false;          // and was said so, once
    Remembered() = default;
    Remembered(const Remembered&) = delete;
    Remembered& operator=(const Remembered&) = delete;
    ~Remembered() {
      if (write_soon) g_source_remove(write_soon);
    }
  };
  std::unique_ptr<Remembered> remembered;
#if GTK_MAJOR_VERSION < 4
  // Key presses the view has sent to its page and may hand back, unhandled
  // (gtk3/app_menu.cpp); the oldest are forgotten.
  struct SentKey {
    guint32 time;
    guint16 keycode;
    guint state;
  };
  std::deque<SentKey> sent_keys;
#endif
};

struct BackendState : MainLoopState {
  GObjectPtr<WebKitWebContext> context;
#if SHELL_WEBKIT_6
  // WebKitGTK 6.0 keeps the site's stores in a network session beside the
  // web context, which it no longer holds.
  GObjectPtr<WebKitNetworkSession> session;
#endif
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

// The toolkit's own (its windows.cpp):
// Before any thread starts: how the toolkit will draw its windows.
void prepare_window_drawing();
// After GTK is initialised and before the first window: the class and the
// icon the window manager shows for every window.
void name_windows(const Config& config);
// Puts the page (the entry's view) and the parts around it into the entry's
// box and overlay, and the box into the window.
void fill_window(WindowEntry& entry);

}  // namespace shell
