// GTK 3's side of the probe: the window's GdkWindow, its state and its X
// properties through GDK.
#include <gtk/gtk.h>

#include "toolkit_probe.h"

namespace toolkit_probe {
namespace {

// Null without a main window and also before it is realised, since GTK creates the GdkWindow only
// then; callers must check.
GdkWindow* native() {
  GtkWindow* w = main_window();
  return w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
}

}  // namespace

bool main_window_mapped() {
  GdkWindow* n = native();
  // Tests only the withdrawn bit, so a minimised window still counts as mapped.
  return n && !(gdk_window_get_state(n) & GDK_WINDOW_STATE_WITHDRAWN);
}

bool main_window_minimised() {
  GdkWindow* n = native();
  return n && (gdk_window_get_state(n) & GDK_WINDOW_STATE_ICONIFIED);
}

void minimise_main_window() {
  if (GtkWindow* w = main_window()) gtk_window_iconify(w);
}

std::optional<std::string> main_window_class() {
  GdkWindow* n = native();
  if (!n) return std::nullopt;
  GdkAtom type;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(n, gdk_atom_intern("WM_CLASS", FALSE), GDK_NONE, 0, 1024, FALSE, &type, &format, &length,
                        &data)) {
    return std::nullopt;
  }
  // WM_CLASS holds two NUL-terminated strings, so the length must be passed; a C-string read would
  // stop after the first.
  std::string wm_class(reinterpret_cast<char*>(data), std::size_t(length));
  g_free(data);
  // Makes the separators visible: "a\0b\0" becomes "a/b/".
  for (char& c : wm_class) c = c == '\0' ? '/' : c;
  return wm_class;
}

}  // namespace toolkit_probe
