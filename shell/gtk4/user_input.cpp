// GTK 4's half of the full-screen gate (shell/webkitgtk/fullscreen_gate.cpp):
// the presses, touches and keys that reach the view, seen in the capture
// phase before the engine's own controllers, and never stopped but for an
// Escape that leaves a granted full screen. Keys reach the view only while
// it has the focus (not the find bar's or a download's).
#include <gtk/gtk.h>

#include "shell/user_activation.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {

void watch_user_input(WebKitWebView* view, UserActivation& activation) {
  GtkEventController* input = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
  g_signal_connect(input, "event",
                   G_CALLBACK(+[](GtkEventControllerLegacy* self, GdkEvent* event, gpointer data) -> gboolean {
                     const GdkEventType type = gdk_event_get_event_type(event);
                     // Escape leaves full screen; it is no reason to enter it
                     // (HTML leaves it out of the keys that activate a page).
                     const bool escape = type == GDK_KEY_PRESS && gdk_key_event_get_keyval(event) == GDK_KEY_Escape;
                     if (escape) {
                       auto* view = WEBKIT_WEB_VIEW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self)));
                       return leave_granted_fullscreen(view);
                     }
                     if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_END || type == GDK_KEY_PRESS)
                       static_cast<UserActivation*>(data)->note(UserActivation::Clock::now());
                     return FALSE;
                   }),
                   &activation);
  gtk_widget_add_controller(GTK_WIDGET(view), input);
}

}  // namespace shell
