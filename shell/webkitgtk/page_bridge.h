// Internal to the Linux backends: the page bridge's WebKit side, shared by the
// files that implement its operations. Main thread only.
#pragma once

#include <backend.h>
#include <webkit.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "shell/base64.h"
#include "shell/bridge.h"
#include "shell/bridge_host.h"

namespace shell {

// Gives the web view behind `content`, in `window`, the page bridge and
// the page API; called where a window's user content manager is made,
// before the web view exists. Does nothing when the configuration turns the
// global page API off.
void install_page_bridge(AppCore& core, const std::string& label, WebKitUserContentManager* content);

namespace bridge {

// The window a call is about: its "label" argument, else the caller's own.
WindowEntry* target_window(Host& host, Call& call, std::string_view arg = "label");

// Each file of operations adds its handlers (the portable ones are in
// shell/bridge_host.h).
void add_image_operations(Host& host, Handlers& handlers);
void add_window_operations(Host& host, Handlers& handlers);

}  // namespace bridge
}  // namespace shell
