// Internal to the Linux backends: what the page bridge's window operations
// and events (shell/webkitgtk/bridge_windows.cpp) ask of the toolkit, where GTK
// 3 and GTK 4 differ; each toolkit's bridge_windows.cpp answers. Positions
// and sizes are in the toolkit's (logical) pixels. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/webkitgtk/page_bridge.h"

namespace shell::bridge {

// What the window manager last said of the window.
struct WindowState {
  bool fullscreen = false, minimized = false, above = false, sticky = false;
};
WindowState window_state(WindowEntry& entry);

// The whole window on the screen, the window manager's frame included.
GdkRectangle window_frame(WindowEntry& entry);
// The content area's top-left corner on the screen.
GdkRectangle content_origin(WindowEntry& entry);  // width and height 0

// The display's monitors in its order, the primary one (none when it names
// none), the one the window is on, and a monitor's work area (the monitor
// less the desktop's panels).
std::vector<GdkMonitor*> monitors(GdkDisplay* display);
GdkMonitor* named_primary_monitor(GdkDisplay* display);
GdkMonitor* window_monitor(WindowEntry& entry);
GdkRectangle work_area(GdkMonitor* monitor);

// Where the pointer is on the screen, if this display has one.
std::optional<GdkRectangle> pointer_position(GdkDisplay* display);  // width and height 0

// A window's changes, as the toolkit sees them, turned into its page events.
class WindowWatch {
 public:
  WindowWatch(AppCore& core, std::string label);
  // The window's size and its frame's place when the watch begins.
  void seed(int width, int height, int x, int y);
  // The window has this size and its frame this place; each call tells the
  // listeners what changed since the last.
  void configured(int width, int height, int x, int y);

 private:
  std::weak_ptr<AppCore> core_;
  std::string label_;
  int width_ = -1, height_ = -1, x_ = 0, y_ = 0;
};
// Seeds `watch` and calls `watch.configured` whenever the window is resized
// or moved, until the window goes, and then deletes `watch`.
void watch_configure(WindowEntry& entry, WindowWatch* watch);

// Calls `changed` whenever the display's monitors change.
void watch_monitors(GdkDisplay* display, void (*changed)(gpointer), gpointer data);

}  // namespace shell::bridge
