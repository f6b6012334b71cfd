// What a window's top frame may load without being asked first, as the
// content-blocker rules the engine applies before any request leaves.
//
// Design note.
//
// The navigation hook must decide before a page's own navigation reaches
// another host: a one-time link would otherwise be used up, a form posted
// twice, and the other host's cookies kept, before the browser is even
// given the address. WebKitGTK's navigation decisions cannot tell a frame's
// load from the top frame's, so the rule that keeps frames loading in their
// frames could only be applied once the response came. The engine's content
// blocker can tell them apart, and it runs in the web process before the
// request is sent, redirects included: one rule stops every http(s)
// document of the top frame, and one rule for each host the window shows
// lets that host's documents through again. A stopped load fails with the
// engine's "blocked" error, which is when the hook is asked and the browser
// gets the address, at once.
//
// The rules are WebKit's content-blocker JSON, the same on every WebKit
// port, so they are written here once.
#pragma once

#include <string>
#include <vector>

namespace shell {

// The rules that stop every http(s) document the top frame would load but
// those of `hosts` (exact, lower-case host names; a port and any user
// information are allowed, as the navigation hook ignores them).
std::string top_frame_rules(const std::vector<std::string>& hosts);

}  // namespace shell
