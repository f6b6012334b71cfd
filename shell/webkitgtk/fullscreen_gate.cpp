// A page's request for the whole screen (an element's, a video's, the
// prefixed ones) is granted only for a person's input to its view in the
// moments before (shell/user_activation.h), never for what the page did by
// itself: the engine's own check has let a page through with no input at
// all (after a refused camera request).
//
// Refusing is the engine's "enter-fullscreen" signal handled: the window is
// never made full screen. The engine takes a handled signal for one the
// application filled the screen for, and tells the page its request
// succeeded; so the page is then taken out of full screen again, from a
// script world of the window's own that the page cannot reach, and sees
// what it sees when a person leaves full screen at once. The window's own
// full screen (its key, its menu item) does not come through here.
//
// Escape in a full screen the window granted leaves by the same road, the
// document's own way out, and goes no further. WebKitGTK 2.50 on GTK 4 sends
// the key it catches for this to the web process as a request to leave;
// after a refusal there, under load, that request finds nothing to leave
// and is dropped, while the document's way out still works (seen in the
// failed runs: no key for the page, no leave, and the page's own
// exitFullscreen() then leaving at once).
#include "shell/user_activation.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {
namespace {

constexpr const char* WORLD = "shell-fullscreen";
constexpr const char* GATE = "shell-fullscreen-gate";

// The page's document turns full screen only once the engine has heard
// back, so this looks again for a little while if it has not yet. It looks
// rather than listens: the page could keep its change event from us.
constexpr const char TAKE_BACK[] = R"JS((function () {
  var d = document, tries = 0;
  (function leave() {
    if (d.fullscreenElement) d.exitFullscreen().catch(function () {});
    else if (++tries < 150) setTimeout(leave, 20);
  })();
})();)JS";

constexpr const char LEAVE[] = "if (document.fullscreenElement) document.exitFullscreen().catch(function () {});";

struct Gate {
  UserActivation activation;
  bool granted = false;  // the page holds a full screen the window gave it
};

gboolean on_enter_fullscreen(WebKitWebView* view, gpointer data) {
  auto* gate = static_cast<Gate*>(data);
  if (gate->activation.consume(UserActivation::Clock::now())) {
    gate->granted = true;
    return FALSE;
  }
  webkit_web_view_evaluate_javascript(view, TAKE_BACK, -1, WORLD, nullptr, nullptr, nullptr, nullptr);
  return TRUE;  // the engine's own handler, which fills the screen, does not run
}

gboolean on_leave_fullscreen(WebKitWebView*, gpointer data) {
  static_cast<Gate*>(data)->granted = false;
  return FALSE;  // the engine's own handler gives the window its size back
}

}  // namespace

bool leave_granted_fullscreen(WebKitWebView* view) {
  const auto* gate = static_cast<const Gate*>(g_object_get_data(G_OBJECT(view), GATE));
  if (!gate || !gate->granted) return false;
  webkit_web_view_evaluate_javascript(view, LEAVE, -1, WORLD, nullptr, nullptr, nullptr, nullptr);
  return true;
}

void guard_fullscreen(WindowEntry& entry) {
  auto* gate = new Gate;
  g_object_set_data_full(G_OBJECT(entry.view), GATE, gate, [](gpointer p) { delete static_cast<Gate*>(p); });
  watch_user_input(entry.view, gate->activation);
  g_signal_connect(entry.view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), gate);
  g_signal_connect(entry.view, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), gate);
}

}  // namespace shell
