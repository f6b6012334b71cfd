// What the integration tests ask the toolkit itself, past the shell: the
// windows it shows, what the window manager made of them, the desktop's
// theme. Written once for the tests; toolkit_probe.cpp holds the calls that
// GTK 3 and GTK 4 name alike, and the folder named after the backend
// (gtk/, gtk4/) the few that differ. Main thread only.
#pragma once

#include <optional>
#include <string>

// The toolkit's own window type, whichever GTK this build links.
typedef struct _GtkWindow GtkWindow;

namespace toolkit_probe {

// The application's top-level window: the shown one, else any; null while
// there is none.
GtkWindow* main_window();
// Whether any top-level window is shown.
bool any_window_shown();

// The main window is there and the toolkit has made its native window.
bool main_window_realized();
// The window manager has mapped the main window (it is no longer withdrawn).
bool main_window_mapped();
bool main_window_shown();
bool main_window_minimised();
bool main_window_active();
// The class hint docks match the window by, its two halves each followed by
// '/' ("name/class/"); nothing while the window has no X11 window.
std::optional<std::string> main_window_class();

// What a person does to the main window through the window manager.
void minimise_main_window();
void close_main_window();

// The desktop's choice of dark variant, as the toolkit's settings hold it.
bool prefers_dark_theme();
void set_prefers_dark_theme(bool dark);

}  // namespace toolkit_probe
