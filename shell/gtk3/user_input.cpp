// GTK 3's half of the full-screen gate (shell/webkitgtk/fullscreen_gate.cpp):
// the view's own presses, touches and keys, as the display server delivered
// them. Connected before the engine's handlers, and never stopping an event
// but an Escape that leaves a granted full screen.
#include <gtk/gtk.h>

#include "shell/user_activation.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {

void watch_user_input(WebKitWebView* view, UserActivation& activation) {
  auto noted = +[](GtkWidget* view, GdkEvent* event, gpointer data) -> gboolean {
    // Another program's XSendEvent is no person at this window.
    if (event->any.send_event) return FALSE;
    const GdkEventType type = event->type;
    // Escape leaves full screen; it is no reason to enter it (HTML leaves it
    // out of the keys that activate a page for the same reason).
    if (type == GDK_KEY_PRESS && event->key.keyval == GDK_KEY_Escape)
      return leave_granted_fullscreen(WEBKIT_WEB_VIEW(view));
    if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_END || type == GDK_KEY_PRESS)
      static_cast<UserActivation*>(data)->note(UserActivation::Clock::now());
    return FALSE;
  };
  for (const char* signal : {"button-press-event", "key-press-event", "touch-event"}) {
    g_signal_connect(view, signal, G_CALLBACK(noted), &activation);
  }
}

}  // namespace shell
