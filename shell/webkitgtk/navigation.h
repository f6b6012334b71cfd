// Internal to the Linux backends: what a window's top frame may show, and
// how every other address leaves for the browser (navigation.cpp).
#pragma once

#include <backend.h>
#include <webkit.h>

#include <memory>

namespace shell {

// Puts the window's navigation hook in front of its web view: connects
// the view's policy, new-window and load-failure signals, and stops the top
// frame's documents of every host the window does not show before their
// request. Without a hook, everything loads in the window.
void guard_navigation(AppCore& core, WindowEntry& entry, WebKitWebView* view);

}  // namespace shell
