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
#include "shell/user_activation.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {
namespace {

constexpr const char* WORLD = "shell-fullscreen";

// The page's document turns full screen only once the engine has heard
// back, so this looks again for a little while if it has not yet. It looks
// rather than listens: the page could keep its change event from us.
constexpr const char LEAVE[] = R"JS((function () {
  var d = document, tries = 0;
  (function leave() {
    if (d.fullscreenElement) d.exitFullscreen().catch(function () {});
    else if (++tries < 150) setTimeout(leave, 20);
  })();
})();)JS";

gboolean on_enter_fullscreen(WebKitWebView* view, gpointer data) {
  if (static_cast<UserActivation*>(data)->consume(UserActivation::Clock::now())) return FALSE;
  webkit_web_view_evaluate_javascript(view, LEAVE, -1, WORLD, nullptr, nullptr, nullptr, nullptr);
  return TRUE;  // the engine's own handler, which fills the screen, does not run
}

}  // namespace

void guard_fullscreen(WindowEntry& entry) {
  auto* activation = new UserActivation;
  g_object_set_data_full(G_OBJECT(entry.view), "shell-user-activation", activation,
                         [](gpointer p) { delete static_cast<UserActivation*>(p); });
  watch_user_input(entry.view, *activation);
  g_signal_connect(entry.view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), activation);
}

}  // namespace shell
