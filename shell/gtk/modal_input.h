// Internal to the GTK toolkits: what a modal dialog over one of our windows
// (the print dialog, the file chooser) leaves to the user: quitting. While
// the dialog holds the input, GTK sends our window's keys to the dialog,
// which knows no quit shortcut, and drops the window manager's request to
// close our window for good. Each toolkit's modal_input.cpp sees both
// before GTK's own handling; this is the part both share.
#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace shell {

class AppCore;
struct WindowEntry;

// The application whose windows these are: one at a time, the last built.
std::shared_ptr<AppCore> dialogs_app();
// Our window that `window` is, or that the dialog `window` is belongs to.
WindowEntry* window_under(AppCore& core, GtkWindow* window);

// The toolkit's: sees every event before GTK handles it, from now on.
void watch_events_before_gtk();

}  // namespace shell
