// Which page of the site a launch asks the window to open: its own command
// line on a first start, what a second launch hands over afterwards. A local
// program may ask for a page of the site, as any browser's command line
// lets it, and nothing more: every other argument only raises the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The scheme the desktop entry registers the client for.
inline constexpr std::string_view DEEP_LINK_SCHEME = "quillon";

// The page of the site that `argument` names, as the engine's URL parser
// serialises it, or nothing.
//
// - An https address names itself, if it is of the site origin exactly:
//   the site host, the default port, no user information.
// - A quillon: address names the site page at what follows its scheme, all
//   leading slashes dropped: "quillon://docs/start?tab=2",
//   "quillon:///docs/start?tab=2" and "quillon:docs/start?tab=2" all name
//   https://<site host>/docs/start?tab=2, and "quillon:" or "quillon://"
//   the site root. What stands where a host would is the path's first
//   segment, never a host.
//
// Either way the parser normalises ".." and percent-encodes what a path or
// query cannot hold; an argument with a control character in it (which the
// parser would drop unseen) or that is not UTF-8 names nothing.
std::optional<std::string> deep_link(std::string_view argument);

// The page the first argument that names one asks for. `args` as a launch
// has them, the program's own name first (never taken).
std::optional<std::string> deep_link_of(const std::vector<std::string>& args);

// The same for what a second launch handed over. A message that filled the
// handoff's size cap may have lost the end of its last argument, which then
// names nothing: a page cut short is not the page that was asked for.
std::optional<std::string> deep_link_of_handoff(std::vector<std::string> args, const std::string& cwd);

}  // namespace quillon
