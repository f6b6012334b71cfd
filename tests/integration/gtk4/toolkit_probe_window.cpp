// GTK 4's side of the probe: the window's GdkSurface and its toplevel state
// through GDK, and its X properties through Xlib (GDK 4 reads none), on the
// X11 display that the tests run under.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include "toolkit_probe.h"

namespace toolkit_probe {
namespace {

GdkSurface* surface() {
  GtkWindow* w = main_window();
  return w ? gtk_native_get_surface(GTK_NATIVE(w)) : nullptr;
}

// The raw bytes of one of the main window's X properties, if it has it.
std::optional<std::string> x_property(const char* name) {
  GdkSurface* s = surface();
  if (!s || !GDK_IS_X11_SURFACE(s)) return std::nullopt;
  Display* display = GDK_SURFACE_XDISPLAY(s);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, gdk_x11_surface_get_xid(s), XInternAtom(display, name, False), 0, 1024,
                                        False, AnyPropertyType, &type, &format, &count, &after, &data);
  if (status != Success || type == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  std::string bytes(reinterpret_cast<char*>(data), count * std::size_t(format == 32 ? sizeof(long) : format / 8));
  XFree(data);
  return bytes;
}

GdkToplevelState state() {
  GdkSurface* s = surface();
  return s ? gdk_toplevel_get_state(GDK_TOPLEVEL(s)) : GdkToplevelState(0);
}

}  // namespace

// GDK 4 keeps no withdrawn state: the window manager says it manages the
// window by the WM_STATE it puts on it, anything but WithdrawnState.
bool main_window_mapped() {
  const auto wm_state = x_property("WM_STATE");
  if (!wm_state || wm_state->size() < sizeof(long)) return false;
  long first = 0;
  wm_state->copy(reinterpret_cast<char*>(&first), sizeof first);
  return first != WithdrawnState;
}

bool main_window_minimised() { return state() & GDK_TOPLEVEL_STATE_MINIMIZED; }

void minimise_main_window() {
  if (GtkWindow* w = main_window()) gtk_window_minimize(w);
}

std::optional<std::string> main_window_class() {
  auto wm_class = x_property("WM_CLASS");
  if (wm_class) {
    for (char& c : *wm_class) c = c == '\0' ? '/' : c;
  }
  return wm_class;
}

}  // namespace toolkit_probe
