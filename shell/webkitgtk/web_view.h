// Internal to the Linux backends: the WebKit half of a window, which GTK 3
// with WebKitGTK 4.1 and GTK 4 with WebKitGTK 6.0 share. The two WebKit
// APIs agree on almost every call; the few lines where they differ test
// SHELL_WEBKIT_6, which each toolkit's <webkit.h> defines. A toolkit folder
// compiles these files against its own <webkit.h> and <backend.h>, whose
// WindowEntry holds at least `window`, `view` and `spec`, and whose
// BackendState holds the web context (and on 6.0 the network session).
#pragma once

#include <backend.h>
#include <webkit.h>

#include <cstdint>
#include <memory>
#include <string>

namespace shell {

enum class MenuRole;      // shell/standard_items.h
enum class WindowAction;  // shell/app_menu.h
class UserActivation;     // shell/user_activation.h

// The engine's context of the application, made on first use: the
// application scheme, the site's stores, spell checking, downloads, the
// ceiling on its web processes' memory and the trusted certificate of a
// test build.
WebKitWebContext* web_context(AppCore& core);
#if SHELL_WEBKIT_6
WebKitNetworkSession* network_session(AppCore& core);
#endif

// The window's web view, not yet put anywhere: its user content (the
// bridge, the WindowSpec's scripts), its navigation policy, recovery and
// page-load reports. Sets `entry.view`.
WebKitWebView* make_web_view(const std::shared_ptr<AppCore>& core, WindowEntry& entry);

// Opens the engine's connection to the server of `address` (an https URL;
// anything else does nothing) for a view that has loaded nothing yet. Call
// just before the view's first load.
void connect_early(WebKitWebView* view, const std::string& address);

// Runs `fn` on the main thread with the window labelled `label`, if it is
// still there by then.
void on_window(const std::shared_ptr<AppCore>& core, const std::string& label, void (*fn)(WindowEntry&));

// fullscreen_gate.cpp: the page's full screen only for a person's input;
// the toolkit's watch_user_input notes each click, touch and key that the
// display server delivers to the view, and gives an Escape to
// leave_granted_fullscreen first: when that says it took the page out of a
// full screen the window granted, the key goes no further.
void guard_fullscreen(WindowEntry& entry);
void watch_user_input(WebKitWebView* view, UserActivation& activation);
bool leave_granted_fullscreen(WebKitWebView* view);

// engine_limits.cpp: the memory a web process may use (shell/memory_ceiling.h);
// the engine's settings that end a process above it, for the context, with
// the backstop for a process the engine cannot measure started.
std::uint64_t web_process_memory_limit();
WebKitMemoryPressureSettings* limit_web_processes();
// page_print.cpp: when a page's print() may open the print dialog
// (shell/print_throttle.h), judged from how the user answered the last.
void limit_page_prints(WebKitWebView* view);

// notifications.cpp: desktop notifications for the top-level pages of the
// configuration's notification origin, refused without a prompt to every
// other; once for the context, then for each view.
void allow_site_notifications(AppCore& core, WebKitWebContext* context);
void connect_notifications(AppCore& core, WindowEntry& entry);

// page_menu.cpp: the page's context menu, spell checking.
void install_page_menu(WindowEntry& entry);
void enable_spell_checking(WebKitWebContext* context);

// window_actions.cpp: what a window's own keys and buttons do, and the
// page's side of the standard items.
void perform_window_action(AppCore& core, WindowEntry& entry, WindowAction action);
// One zoom step in `direction` (+1 larger, -1 smaller), or back to the
// normal size for 0.
void zoom_page(WindowEntry& entry, int direction);
// Zooms for a Ctrl+scroll of `delta` wheel notches (shell/zoom.h's
// zoom_steps), carrying fractions in the window's `zoom_scroll`.
void zoom_by_scroll(WindowEntry& entry, double delta);
// The engine's command for a standard item that edits the page, or null.
const char* editing_command(MenuRole role);
// The engine's GTK ports bind no key to undo and redo in page editors: the
// command for such a key (`modifiers` of Control, Shift, Alt and Super
// alone), for the toolkit to give a key the page left unhandled; or null.
const char* undo_key_command(guint keyval, GdkModifierType modifiers);

// The GTK toolkits' (shell/gtk/find_bar.cpp): the find bar over the
// window's page, opened and focused.
void open_find_bar(WindowEntry& entry);
// downloads.cpp: the context's (6.0: the session's) download handling, for
// the toolkit's strip of each window (shell/webkitgtk/downloads.h).
#if SHELL_WEBKIT_6
void connect_downloads(AppCore& core, WebKitNetworkSession* session);
#else
void connect_downloads(AppCore& core, WebKitWebContext* context);
#endif

}  // namespace shell
